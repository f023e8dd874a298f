// A walk over every record class: each field set, written, read back equal;
// each field refused under another wire type.
#include "EDAMCatalog.h"
#include "WireSupport.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;
using apache::thrift::protocol::TType;

namespace {

// One field of the given id and wire type, with a value of that type, then STOP.
QByteArray oneField(int16_t id, TType type)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    auto p = makeBinaryProtocol(buffer);
    // Struct and field names leave no bytes in the binary protocol, so "x" and "y" are arbitrary.
    // For id 1 and T_I32 the result is 08 0001 00000007 00.
    p->writeStructBegin("x");
    p->writeFieldBegin("x", type, id);
    switch (type) {
    case apache::thrift::protocol::T_BOOL:
        p->writeBool(true);
        break;
    case apache::thrift::protocol::T_I16:
        p->writeI16(7);
        break;
    case apache::thrift::protocol::T_I32:
        p->writeI32(7);
        break;
    case apache::thrift::protocol::T_I64:
        p->writeI64(7);
        break;
    case apache::thrift::protocol::T_DOUBLE:
        p->writeDouble(7);
        break;
    case apache::thrift::protocol::T_STRING:
        p->writeString("seven");
        break;
    // The smallest struct value is a lone STOP. Any record class can read it, whatever fields it
    // declares.
    case apache::thrift::protocol::T_STRUCT:
        p->writeStructBegin("y");
        p->writeFieldStop();
        p->writeStructEnd();
        break;
    // The containers hold no elements, so one value fits list, set and map fields of any element
    // type.
    case apache::thrift::protocol::T_LIST:
        p->writeListBegin(apache::thrift::protocol::T_STRING, 0);
        p->writeListEnd();
        break;
    case apache::thrift::protocol::T_SET:
        p->writeSetBegin(apache::thrift::protocol::T_STRING, 0);
        p->writeSetEnd();
        break;
    case apache::thrift::protocol::T_MAP:
        p->writeMapBegin(apache::thrift::protocol::T_STRING, apache::thrift::protocol::T_STRING, 0);
        p->writeMapEnd();
        break;
    // A type added to kWireTypes without a case here would produce a field header with no value
    // behind it. The failure names the type instead of leaving a puzzling read error.
    default:
        ADD_FAILURE() << "type " << type;
    }
    p->writeFieldEnd();
    p->writeFieldStop();
    p->writeStructEnd();
    return QByteArray::fromStdString(buffer->getBufferAsString());
}

// Every type listed here needs a case in oneField, which builds the value for it.
const TType kWireTypes[] = {apache::thrift::protocol::T_BOOL,   apache::thrift::protocol::T_I16,
                            apache::thrift::protocol::T_I32,    apache::thrift::protocol::T_I64,
                            apache::thrift::protocol::T_DOUBLE, apache::thrift::protocol::T_STRING,
                            apache::thrift::protocol::T_STRUCT, apache::thrift::protocol::T_MAP,
                            apache::thrift::protocol::T_SET,    apache::thrift::protocol::T_LIST};

} // namespace

// The other tests loop over the catalogue, and a class missing from it would simply go untested.
// The fixed counts, 195 classes in all, turn such a gap into a failure.
TEST(EvernoteRecordWalk, EveryRecordClassIsThere)
{
    // The kind serves as the index, so its enumerators have to lie between 0 and 3.
    int counts[4] = {};
    for (const RecordInfo &info : catalog())
        ++counts[info.kind];
    EXPECT_EQ(counts[RecordInfo::Struct], 32);
    EXPECT_EQ(counts[RecordInfo::Exception], 3);
    EXPECT_EQ(counts[RecordInfo::Args], 80);
    EXPECT_EQ(counts[RecordInfo::Result], 80);
}

TEST(EvernoteRecordWalk, EveryFieldSetIsWrittenAndReadBackEqual)
{
    for (const RecordInfo &info : catalog()) {
        SCOPED_TRACE(info.className);
        const std::shared_ptr<EDAMRecord> sample = info.makeSample();
        // Bytes are compared after a second write. That alone would miss a field the writer drops,
        // because it would be absent both times. The comparisons with the sample below close that
        // gap.
        const QByteArray bytes = bytesOf(*sample);
        const std::shared_ptr<EDAMRecord> back = info.make();
        readBytes(*back, bytes);
        EXPECT_EQ(bytesOf(*back), bytes);
        if (info.kind == RecordInfo::Result) {
            // A result puts its first field alone on the wire.
            const QString first = QString::fromLatin1(info.fields.front().name);
            // The sample has every field filled, but the others do not reach the wire. Only the
            // first field can be compared with the sample, and the record read back must hold
            // nothing else.
            EXPECT_EQ(archiveOf(*back).keys(), QStringList{first});
            EXPECT_EQ(archiveOf(*back).value(first), archiveOf(*sample).value(first));
        } else {
            EXPECT_EQ(back->description(), sample->description());
            EXPECT_EQ(archiveOf(*back), archiveOf(*sample));
            // The archive has one entry for each field that is set, so the count shows that
            // makeSample left none out. Exceptions store two entries beyond their declared fields,
            // name among them.
            EXPECT_EQ(archiveOf(*back).size() - (info.kind == RecordInfo::Exception ? 2 : 0), qsizetype(info.fields.size()));
        }
    }
}

TEST(EvernoteRecordWalk, ArchivesRestoreEveryField)
{
    for (const RecordInfo &info : catalog()) {
        SCOPED_TRACE(info.className);
        const std::shared_ptr<EDAMRecord> sample = info.makeSample();
        KeyedArchiver coder;
        sample->encodeWithCoder(coder);
        const std::optional<KeyedUnarchiver> stored = KeyedUnarchiver::fromData(coder.archivedData());
        // The optional is dereferenced next. A failed ASSERT leaves the whole test, so classes
        // later in the catalogue are then not checked.
        ASSERT_TRUE(stored);
        const std::shared_ptr<EDAMRecord> back = info.fromCoder(*stored);
        // Unlike the wire, the archive keeps every field of a result, so descriptions can be
        // compared here for all four kinds.
        EXPECT_EQ(back->description(), sample->description());
        EXPECT_EQ(bytesOf(*back), bytesOf(*sample));
    }
}

TEST(EvernoteRecordWalk, FieldsAreTakenOnlyWithTheirOwnWireType)
{
    for (const RecordInfo &info : catalog()) {
        SCOPED_TRACE(info.className);
        for (const FieldInfo &field : info.fields) {
            for (TType type : kWireTypes) {
                // A fresh record for each type, so a key left from an earlier match cannot hide a
                // refusal or be mistaken for a wrong acceptance.
                const std::shared_ptr<EDAMRecord> record = info.make();
                readBytes(*record, oneField(field.id, type));
                const QStringList keys = archiveOf(*record).keys();
                const bool exceptionBase = info.kind == RecordInfo::Exception;
                const qsizetype base = exceptionBase ? 2 : 0;
                // An i32 field fed with T_I32 must show up in the archive under its name. Fed with
                // T_STRING and "seven", it must leave the archive as it was: empty, or with the
                // two base entries of an exception.
                if (type == field.type)
                    EXPECT_TRUE(keys.contains(QString::fromLatin1(field.name))) << field.name << " " << type;
                else
                    EXPECT_EQ(keys.size(), base) << field.name << " as " << type;
            }
        }
        // Ids the record does not declare are skipped whatever they carry.
        const std::shared_ptr<EDAMRecord> record = info.make();
        // Some records declare id 0, as EDAMGetUser_result does for success, so each id is checked
        // against the field list first. All the skipped fields go into one record, which must
        // still write a lone STOP at the end.
        for (int16_t id : {int16_t(0), int16_t(99), int16_t(-1)}) {
            bool declared = false;
            for (const FieldInfo &field : info.fields)
                declared = declared || field.id == id;
            if (!declared)
                for (TType type : kWireTypes)
                    readBytes(*record, oneField(id, type));
        }
        EXPECT_EQ(bytesOf(*record), QByteArray(1, '\0'));
    }
}

TEST(EvernoteRecordWalk, NewRecordsWriteStopAndDescribeEveryField)
{
    for (const RecordInfo &info : catalog()) {
        SCOPED_TRACE(info.className);
        const std::shared_ptr<EDAMRecord> record = info.make();
        EXPECT_EQ(bytesOf(*record), QByteArray(1, '\0'));
        const QString text = record->description();
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(info.structName) + QLatin1Char('(')));
        // The colon belongs to the search. Without it, "content" in a note would also be found
        // inside "contentHash" or "contentLength".
        for (const FieldInfo &field : info.fields)
            EXPECT_TRUE(text.contains(QString::fromLatin1(field.name) + QLatin1Char(':'))) << field.name;
        // A STOP-only body leaves every field unset.
        readBytes(*record, QByteArray(1, '\0'));
        EXPECT_EQ(bytesOf(*record), QByteArray(1, '\0'));
    }
}
