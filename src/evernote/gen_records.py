#!/usr/bin/env python3
"""Turns EDAM.records into the C++ record classes.

gen_records.py EDAM.records OUTDIR
    writes OUTDIR/evernote/EDAMRecords.h, OUTDIR/EDAMRecords_<n>.cpp (the
    record code, split for parallel builds), OUTDIR/EDAMConstants.cpp, and
    the services: OUTDIR/evernote/EDAMServices.h with each service's
    interface, client and processor, and OUTDIR/<Service>Client.cpp and
    OUTDIR/<Service>Processor.cpp.
gen_records.py --catalog EDAM.records OUTDIR
    writes OUTDIR/EDAMCatalog.cpp: every record with its fields and a sample
    value for each, which the tests walk; and OUTDIR/EDAMServiceCatalog.cpp:
    every service operation with sample calls and a scripted service.
"""
import os
import re
import sys

SCALARS = {'bool': 'bool', 'i16': 'qint16', 'i32': 'qint32', 'enum': 'qint32',
           'i64': 'qint64', 'double': 'double'}
OBJECTS = {'string': 'QString', 'binary': 'QByteArray'}
WIRE = {'bool': 'T_BOOL', 'i16': 'T_I16', 'i32': 'T_I32', 'enum': 'T_I32', 'i64': 'T_I64',
        'double': 'T_DOUBLE', 'string': 'T_STRING', 'binary': 'T_STRING'}
PARTS = 6


class Field:
    def __init__(self, fid, name, type_, secret):
        self.id, self.name, self.type, self.secret = fid, name, type_, secret

    @property
    def cap(self):
        return self.name[0].upper() + self.name[1:]

    @property
    def scalar(self):
        return self.type in SCALARS


class Record:
    def __init__(self, cls, struct):
        self.cls, self.struct, self.fields = cls, struct, []

    @property
    def kind(self):
        if self.cls.endswith('_args'):
            return 'Args'
        if self.cls.endswith('_result'):
            return 'Result'
        if self.cls.endswith('Exception'):
            return 'Exception'
        return 'Struct'


class Service:
    def __init__(self, name):
        self.name, self.operations = name, []


class Operation:
    """One operation of a service: its call records give its parameters
    (the args fields), its result (field 0, when there is one) and its
    declared exceptions (the other result fields, in test order)."""

    def __init__(self, name, args, result):
        self.name, self.args, self.result = name, args, result

    @property
    def success(self):
        return next((f for f in self.result.fields if f.id == 0), None)

    @property
    def exceptions(self):
        return [f for f in self.result.fields if f.id != 0]


def operations(service, records):
    by_class = {r.cls: r for r in records}
    ops = []
    for name in service.operations:
        args = by_class.get('EDAM%s_args' % name)
        result = by_class.get('EDAM%s%s_result' % (name[0].upper(), name[1:]))
        if not args or not result:
            fail('%s.%s: call records missing' % (service.name, name))
        if [f.id for f in args.fields] != list(range(1, len(args.fields) + 1)):
            fail('%s: parameters must be numbered from 1' % args.cls)
        ops.append(Operation(name, args, result))
    return ops


def fail(msg):
    sys.exit('gen_records.py: ' + msg)


def parse(path):
    records, constants, services, cur = [], [], [], None
    for n, raw in enumerate(open(path, encoding='utf-8'), 1):
        line = raw.rstrip('\n')
        if not line.strip() or line.lstrip().startswith('#'):
            continue
        words = line.split()
        if words[0] == 'record':
            cur = Record(words[1], words[2])
            records.append(cur)
        elif words[0] == 'constants':
            cur = (words[1], [])
            constants.append(cur)
        elif words[0] == 'service':
            cur = Service(words[1])
            services.append(cur)
        elif isinstance(cur, Service):
            if len(words) != 1:
                fail('line %d: bad operation' % n)
            cur.operations.append(words[0])
        elif isinstance(cur, Record):
            if len(words) not in (3, 4) or (len(words) == 4 and words[3] != 'secret'):
                fail('line %d: bad field' % n)
            cur.fields.append(Field(int(words[0]), words[1], words[2], len(words) == 4))
        elif isinstance(cur, tuple):
            name, kind, rest = line.split(None, 2)
            cur[1].append((name, kind, rest))
        else:
            fail('line %d: outside a block' % n)
    return records, constants, services


def cpp_type(t, classes):
    if t in SCALARS:
        return SCALARS[t]
    if t in OBJECTS:
        return OBJECTS[t]
    if t in classes:
        return 'std::shared_ptr<%s>' % t
    m = re.fullmatch(r'list<(\w+)>', t)
    if m:
        return 'EDAMList<%s>' % cpp_type(m.group(1), classes)
    m = re.fullmatch(r'set<(\w+)>', t)
    if m:
        return 'EDAMSet<%s>' % cpp_type(m.group(1), classes)
    m = re.fullmatch(r'map<(\w+),(\w+)>', t)
    if m:
        return 'EDAMMap<%s, %s>' % (cpp_type(m.group(1), classes), cpp_type(m.group(2), classes))
    fail('unknown type ' + t)


def check(records):
    classes = {r.cls for r in records}
    for r in records:
        want = r.cls if r.kind == 'Exception' else r.cls[4:]
        if not r.cls.startswith('EDAM') or r.struct != want:
            fail('%s: struct name %s' % (r.cls, r.struct))
        ids = [f.id for f in r.fields]
        if len(set(ids)) != len(ids) or len({f.name for f in r.fields}) != len(ids):
            fail('%s: repeated field' % r.cls)
        for f in r.fields:
            cpp_type(f.type, classes)
            if f.secret and f.type != 'string':
                fail('%s.%s: only text can be secret' % (r.cls, f.name))
        if r.kind == 'Result' and any(f.id == 0 for f in r.fields) and r.fields[0].id != 0:
            fail('%s: success must come first' % r.cls)
    return classes


def header(records, constants, classes):
    o = ['// Generated by gen_records.py from EDAM.records; do not edit.',
         '#pragma once',
         '#include "evernote/EDAMRecord.h"',
         '',
         'namespace tw {',
         '']
    o += ['class %s;' % r.cls for r in records]
    o.append('')
    for r in records:
        base = 'EDAMException' if r.kind == 'Exception' else 'EDAMRecord'
        o.append('class %s final : public %s {' % (r.cls, base))
        o.append('public:')
        o.append('    %s() = default;' % r.cls)
        if r.fields:
            params = ', '.join('%s %s' % (cpp_type(f.type, classes), f.name) for f in r.fields)
            explicit = 'explicit ' if len(r.fields) == 1 else ''
            o.append('    %s%s(%s);' % (explicit, r.cls, params))
        o.append('    explicit %s(const KeyedUnarchiver &coder);' % r.cls)
        o.append('    const char *structName() const override { return "%s"; }' % r.struct)
        o.append('    void encodeWithCoder(KeyedArchiver &coder) const override;')
        o.append('    void read(TProtocol &p) override;')
        o.append('    void write(TProtocol &p) const override;')
        o.append('    QString description() const override;')
        o.append('')
        for f in r.fields:
            t = cpp_type(f.type, classes)
            m = 'm_' + f.name
            o.append('    %s %s() const { return %s; }' % (t, f.name, m))
            o.append('    void set%s(%s v) { %s = std::move(v); %s_isset = true; }' % (f.cap, t, m, m))
            o.append('    bool %sIsSet() const { return %s_isset; }' % (f.name, m))
            if f.scalar:
                o.append('    void unset%s() { %s_isset = false; }' % (f.cap, m))
            else:
                o.append('    void unset%s() { %s = %s{}; %s_isset = false; }' % (f.cap, m, t, m))
        o.append('')
        o.append('private:')
        for f in r.fields:
            init = '{}' if not f.scalar else ' = 0' if f.type != 'bool' else ' = false'
            o.append('    %s m_%s%s;' % (cpp_type(f.type, classes), f.name, init))
        for f in r.fields:
            o.append('    bool m_%s_isset = false;' % f.name)
        o.append('};')
        o.append('')
    for name, items in constants:
        o.append('class %s {' % name)
        o.append('public:')
        for cname, kind, value in items:
            if kind in ('i16', 'i32', 'i64'):
                o.append('    static constexpr %s %s() { return %s; }' % (SCALARS[kind], cname, value))
            elif kind == 'string':
                o.append('    static QString %s();' % cname)
            elif kind == 'set':
                o.append('    static const QSet<QString> &%s();' % cname)
            else:
                fail('constant kind ' + kind)
        o.append('};')
        o.append('')
    o.append('} // namespace tw')
    return '\n'.join(o) + '\n'


def q(name):
    return 'QStringLiteral("%s")' % name


def source(r, classes):
    o = []
    c = r.cls
    if r.fields:
        params = ', '.join('%s %s' % (cpp_type(f.type, classes), f.name) for f in r.fields)
        inits = ['m_%s(std::move(%s))' % (f.name, f.name) for f in r.fields]
        inits += ['m_%s_isset(true)' % f.name for f in r.fields]
        o.append('%s::%s(%s)\n    : %s\n{\n}\n' % (c, c, params, ',\n      '.join(inits)))
    o.append('%s::%s(const KeyedUnarchiver &coder)\n{' % (c, c))
    for f in r.fields:
        o.append('    if (coder.containsValueForKey(%s)) {' % q(f.name))
        if f.type == 'enum':
            o.append('        m_%s = coder.decodeInt(%s);' % (f.name, q(f.name)))
        else:
            o.append('        edam::decode(coder, %s, m_%s);' % (q(f.name), f.name))
        o.append('        m_%s_isset = true;' % f.name)
        o.append('    }')
    o.append('}\n')
    o.append('void %s::encodeWithCoder(KeyedArchiver &coder) const\n{' % c)
    if r.kind == 'Exception':
        o.append('    encodeBase(coder);')
    for f in r.fields:
        if f.type == 'enum':
            o.append('    if (m_%s_isset)\n        coder.encodeInt(%s, m_%s);' % (f.name, q(f.name), f.name))
        else:
            o.append('    if (m_%s_isset)\n        edam::encode(coder, %s, m_%s);' % (f.name, q(f.name), f.name))
    if not r.fields:
        o.append('    (void)coder;')
    o.append('}\n')
    o.append('void %s::read(TProtocol &p)\n{' % c)
    if r.fields:
        o.append('    edam::readStruct(p, [this, &p](int16_t id, TType type) {')
        o.append('        switch (id) {')
        for f in r.fields:
            o.append('        case %d:\n            return edam::readField(p, type, m_%s, m_%s_isset);'
                     % (f.id, f.name, f.name))
        o.append('        default:\n            return false;\n        }\n    });')
    else:
        o.append('    edam::readStruct(p, [](int16_t, TType) { return false; });')
    o.append('}\n')
    o.append('void %s::write(TProtocol &p) const\n{' % c)
    o.append('    edam::StructWriter w(p, "%s");' % r.struct)
    for i, f in enumerate(r.fields):
        # A result record writes its first set field only.
        lead = 'else if' if (r.kind == 'Result' and i > 0) else 'if'
        o.append('    %s (m_%s_isset)\n        edam::writeField(p, "%s", %d, m_%s);'
                 % (lead, f.name, f.name, f.id, f.name))
    o.append('    w.finish();')
    o.append('}\n')
    o.append('QString %s::description() const\n{' % c)
    o.append('    edam::Describer d("%s");' % r.struct)
    for f in r.fields:
        o.append('    d.%s("%s", m_%s);' % ('secret' if f.secret else 'field', f.name, f.name))
    o.append('    return d.finish();')
    o.append('}\n')
    return '\n'.join(o)


def cstr(s):
    return s.replace('\\', '\\\\').replace('"', '\\"')


def constants_source(constants):
    o = ['// Generated by gen_records.py from EDAM.records; do not edit.',
         '#include "evernote/EDAMRecords.h"', '', 'namespace tw {', '']
    for name, items in constants:
        for cname, kind, value in items:
            if kind == 'string':
                text = re.fullmatch(r'"(.*)"', value).group(1)
                o.append('QString %s::%s()\n{\n    return QStringLiteral("%s");\n}\n' % (name, cname, cstr(text)))
            elif kind == 'set':
                members = ', '.join('QStringLiteral("%s")' % cstr(m) for m in re.findall(r'"([^"]*)"', value))
                o.append('const QSet<QString> &%s::%s()\n{\n    static const QSet<QString> set{%s};\n    return set;\n}\n'
                         % (name, cname, members))
    o.append('} // namespace tw')
    return '\n'.join(o) + '\n'


def catalog(records, services, classes):
    """The test catalogue, split into PARTS files of contiguous records so
    that they compile in parallel; EDAMCatalog.cpp joins them in order."""
    head = ['// Generated by gen_records.py from EDAM.records; do not edit.',
            '#include "evernote/EDAMCatalog.h"', '', 'namespace tw::test {', '']
    for r in records:
        head.append('template <> struct Sample<std::shared_ptr<%s>> {\n'
                    '    static std::shared_ptr<%s> make(int seed);\n};' % (r.cls, r.cls))
    for part in range(PARTS):
        head.append('void addCatalogPart%d(std::vector<RecordInfo> &records);' % part)
    head.append('')
    chunk = (len(records) + PARTS - 1) // PARTS
    files = {}
    for part in range(PARTS):
        o = list(head)
        mine = records[part * chunk:(part + 1) * chunk]
        for r in mine:
            o.append('std::shared_ptr<%s> Sample<std::shared_ptr<%s>>::make(int seed)\n{' % (r.cls, r.cls))
            o.append('    auto r = std::make_shared<%s>();' % r.cls)
            for f in r.fields:
                o.append('    r->set%s(Sample<%s>::make(seed + %d));' % (f.cap, cpp_type(f.type, classes), f.id))
            o.append('    return r;\n}\n')
        o.append('void addCatalogPart%d(std::vector<RecordInfo> &records)\n{' % part)
        for r in mine:
            fields = ', '.join('{%d, "%s", edam::wireTypeOf<%s>()}' % (f.id, f.name, cpp_type(f.type, classes))
                               for f in r.fields)
            o.append('    records.push_back({"%s", "%s", RecordInfo::%s, {%s},\n'
                     '        [] { return std::shared_ptr<EDAMRecord>(std::make_shared<%s>()); },\n'
                     '        [] { return std::shared_ptr<EDAMRecord>(Sample<std::shared_ptr<%s>>::make(1)); },\n'
                     '        [](const KeyedUnarchiver &c) { return std::shared_ptr<EDAMRecord>(std::make_shared<%s>(c)); }});'
                     % (r.cls, r.struct, r.kind, fields, r.cls, r.cls, r.cls))
        o.append('}\n')
        o.append('} // namespace tw::test')
        files['EDAMCatalog_%d.cpp' % part] = '\n'.join(o) + '\n'
    files['EDAMServiceCatalog.cpp'] = service_catalog(services, records, classes, head)
    files['EDAMScripted.h'] = scripted_header(services, records, classes)
    o = list(head)
    o.append('const std::vector<RecordInfo> &catalog()\n{\n    static const std::vector<RecordInfo> records = [] {\n'
             '        std::vector<RecordInfo> all;')
    for part in range(PARTS):
        o.append('        addCatalogPart%d(all);' % part)
    o.append('        return all;\n    }();\n    return records;\n}\n')
    o.append('} // namespace tw::test')
    files['EDAMCatalog.cpp'] = '\n'.join(o) + '\n'
    return files


def param(f, classes):
    t = cpp_type(f.type, classes)
    return ('%s %s' if f.scalar else 'const %s &%s') % (t, f.name)


def params(op, classes):
    return ', '.join(param(f, classes) for f in op.args.fields)


def returns(op, classes):
    return cpp_type(op.success.type, classes) if op.success else 'void'


def arg_names(op):
    return ', '.join(f.name for f in op.args.fields)


def services_header(services, records, classes):
    o = ['// Generated by gen_records.py from EDAM.records; do not edit.',
         '#pragma once',
         '#include "evernote/EDAMRecords.h"',
         '#include "evernote/EDAMService.h"',
         '',
         'namespace tw {',
         '']
    for s in services:
        ops = operations(s, records)
        o.append('// The %d operations of the service, in interface order.' % len(ops))
        o.append('class %s {\npublic:\n    virtual ~%s() = default;' % (s.name, s.name))
        for op in ops:
            o.append('    virtual %s %s(%s) = 0;' % (returns(op, classes), op.name, params(op, classes)))
        o.append('};\n')
        o.append('class %sClient final : public %s, private EDAMClientBase {\npublic:' % (s.name, s.name))
        o.append('    using EDAMClientBase::EDAMClientBase;')
        for op in ops:
            o.append('    %s %s(%s) override;' % (returns(op, classes), op.name, params(op, classes)))
            o.append('    void send_%s(%s);' % (op.name, params(op, classes)))
            o.append('    %s recv_%s();' % (returns(op, classes), op.name))
        o.append('};\n')
        o.append('class %sProcessor final : public EDAMProcessorBase {\npublic:' % s.name)
        o.append('    explicit %sProcessor(std::shared_ptr<%s> service);' % (s.name, s.name))
        o.append('    const std::shared_ptr<%s> &service() const { return m_service; }' % s.name)
        for op in ops:
            o.append('    void process_%s(int32_t seqid, TProtocol &in, TProtocol &out);' % op.name)
        o.append('\nprivate:\n    std::shared_ptr<%s> m_service;\n};\n' % s.name)
    o.append('} // namespace tw')
    return '\n'.join(o) + '\n'


def client_source(s, ops, classes):
    o = []
    c = s.name + 'Client'
    for op in ops:
        ret = returns(op, classes)
        call = 'send_%s(%s);\n    ' % (op.name, arg_names(op))
        call += ('recv_%s();' if ret == 'void' else 'return recv_%s();') % op.name
        o.append('%s %s::%s(%s)\n{\n    %s\n}\n' % (ret, c, op.name, params(op, classes), call))
        o.append('void %s::send_%s(%s)\n{\n    sendCall("%s", %s(%s));\n}\n'
                 % (c, op.name, params(op, classes), op.name, op.args.cls, arg_names(op)))
        body = ['    %s result;' % op.result.cls, '    receiveReply("%s", result);' % op.name]
        if op.success:
            body.append('    if (result.successIsSet())\n        return result.success();')
        for f in op.exceptions:
            body.append('    raiseIfSet("%s", result.%sIsSet(), result.%s());' % (op.name, f.name, f.name))
        if op.success:
            body.append('    missingResult("%s");' % op.name)
        o.append('%s %s::recv_%s()\n{\n%s\n}\n' % (ret, c, op.name, '\n'.join(body)))
    return '\n'.join(o)


def processor_source(s, ops, classes):
    c = s.name + 'Processor'
    o = ['%s::%s(std::shared_ptr<%s> service) : m_service(std::move(service))\n{' % (c, c, s.name)]
    for op in ops:
        o.append('    addHandler("%s", [this](int32_t seqid, TProtocol &in, TProtocol &out) { process_%s(seqid, in, out); });'
                 % (op.name, op.name))
    o.append('}\n')
    for op in ops:
        getters = ', '.join('args.%s()' % f.name for f in op.args.fields)
        call = 'm_service->%s(%s)' % (op.name, getters)
        b = ['    %s args;' % op.args.cls, '    readArgs(in, args);', '    %s result;' % op.result.cls, '    try {']
        b.append('        result.setSuccess(%s);' % call if op.success else '        %s;' % call)
        for f in op.exceptions:
            b.append('    } catch (const %s &e) {\n        result.set%s(std::make_shared<%s>(e));' % (f.type, f.cap, f.type))
        b.append('    } catch (const std::exception &e) {\n        internalError(out, "%s", seqid, e);\n        return;\n    }'
                 % op.name)
        b.append('    reply(out, "%s", seqid, result);' % op.name)
        o.append('void %s::process_%s(int32_t seqid, TProtocol &in, TProtocol &out)\n{\n%s\n}\n'
                 % (c, op.name, '\n'.join(b)))
    return '\n'.join(o)


def services_sources(services, records, classes):
    files = {}
    for s in services:
        ops = operations(s, records)
        for kind, make in (('Client', client_source), ('Processor', processor_source)):
            files['%s%s.cpp' % (s.name, kind)] = (
                '// Generated by gen_records.py from EDAM.records; do not edit.\n'
                '#include "evernote/EDAMServices.h"\n\nnamespace tw {\n\n' + make(s, ops, classes) +
                '\n} // namespace tw\n')
    return files


def scripted_header(services, records, classes):
    o = ['// Generated by gen_records.py from EDAM.records; do not edit.', '#pragma once',
         '#include "EDAMServiceCatalog.h"', '', 'namespace tw::test {', '']
    for s in services:
        o.append('class Scripted%s final : public %s, public ScriptedService {\npublic:' % (s.name, s.name))
        for op in operations(s, records):
            o.append('    %s %s(%s) override;' % (returns(op, classes), op.name, params(op, classes)))
        o.append('};\n')
    o.append('} // namespace tw::test')
    return '\n'.join(o) + '\n'


def service_catalog(services, records, classes, head):
    """The operations of each service for the tests: each called with the
    sample arguments, and a scripted service that answers the sample result
    or throws the sample exception that the test names."""
    o = list(head)
    o[1] = '#include "EDAMScripted.h"\n#include "WireSupport.h"'
    for s in services:
        ops = operations(s, records)
        scripted = 'Scripted' + s.name
        for op in ops:
            ret = returns(op, classes)
            o.append('%s %s::%s(%s)\n{' % (ret, scripted, op.name, params(op, classes)))
            o.append('    record(%s(%s));' % (op.args.cls, arg_names(op)))
            o.append('    const auto r = Sample<std::shared_ptr<%s>>::make(1);' % op.result.cls)
            for f in op.exceptions:
                o.append('    if (failing("%s"))\n        throw *r->%s();' % (f.name, f.name))
            o.append('    return r->success();' if op.success else '    (void)r;')
            o.append('}\n')
        o.append('const std::vector<OperationInfo<%s>> &operationsOf(const %s *)\n{' % (s.name, s.name))
        o.append('    static const std::vector<OperationInfo<%s>> ops{' % s.name)
        for op in ops:
            sample_args = 'Sample<std::shared_ptr<%s>>::make(1)' % op.args.cls
            sample_result = 'Sample<std::shared_ptr<%s>>::make(1)' % op.result.cls
            first_text = next(f.name for f in op.args.fields if f.type == 'string')
            getters = ', '.join(('text.isNull() ? a->%s() : text' if f.name == first_text else 'a->%s()') % f.name
                                for f in op.args.fields)
            if op.success:
                call = '%s r;\n             r.setSuccess(s.%s(%s));\n             return bytesOf(r);' % (
                    op.result.cls, op.name, getters)
                expect = '%s r;\n             r.setSuccess(%s->success());\n             return bytesOf(r);' % (
                    op.result.cls, sample_result)
            else:
                call = 's.%s(%s);\n             return bytesOf(%s());' % (op.name, getters, op.result.cls)
                expect = 'return bytesOf(%s());' % op.result.cls
            exc = '\n'.join('             if (qstrcmp(field, "%s") == 0)\n                 return bytesOf(*r->%s());'
                            % (f.name, f.name) for f in op.exceptions) or '             (void)field;\n             (void)r;'
            o.append('        {"%s", {%s}, %s,' % (op.name, ', '.join('"%s"' % f.name for f in op.exceptions),
                                                   'true' if op.success else 'false'))
            o.append('         [](%s &s, const QString &text) {\n             const auto a = %s;\n             %s\n         },'
                     % (s.name, sample_args, call))
            o.append('         [] { return bytesOf(*%s); },' % sample_args)
            o.append('         [] {\n             %s\n         },' % expect)
            o.append('         []([[maybe_unused]] const char *field) {\n             const auto r = %s;\n%s\n'
                     '             return QByteArray();\n         }},' % (sample_result, exc))
        o.append('    };\n    return ops;\n}\n')
    o.append('} // namespace tw::test')
    return '\n'.join(o) + '\n'


def write_file(path, text):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main():
    args = sys.argv[1:]
    want_catalog = args[:1] == ['--catalog']
    if want_catalog:
        args = args[1:]
    src, out = args
    records, constants, services = parse(src)
    classes = check(records)
    if want_catalog:
        os.makedirs(out, exist_ok=True)
        for name, text in catalog(records, services, classes).items():
            write_file(os.path.join(out, name), text)
        return
    os.makedirs(os.path.join(out, 'evernote'), exist_ok=True)
    write_file(os.path.join(out, 'evernote', 'EDAMRecords.h'), header(records, constants, classes))
    for part in range(PARTS):
        body = [source(r, classes) for i, r in enumerate(records) if i % PARTS == part]
        text = ('// Generated by gen_records.py from EDAM.records; do not edit.\n'
                '#include "evernote/EDAMRecords.h"\n\nnamespace tw {\n\n' + '\n'.join(body) + '\n} // namespace tw\n')
        write_file(os.path.join(out, 'EDAMRecords_%d.cpp' % part), text)
    write_file(os.path.join(out, 'EDAMConstants.cpp'), constants_source(constants))
    write_file(os.path.join(out, 'evernote', 'EDAMServices.h'), services_header(services, records, classes))
    for name, text in services_sources(services, records, classes).items():
        write_file(os.path.join(out, name), text)


if __name__ == '__main__':
    main()
