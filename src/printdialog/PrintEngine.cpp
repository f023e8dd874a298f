/*
 * Answers whether a printer kind can be printed by building its encoder from a fresh factory and
 * discarding it.
 */
#include "printdialog/PrintEngine.h"

#include "engine/job/EncoderFactory.h"

namespace tw {

bool oKarunPrintEngine::canPrintKind(int kind, bool color) const
{
    PrintFactory factory;
    const QString name = encoderClassName(kind, color);
    return !name.isEmpty() && factory.makeEncoder(name, nullptr) != nullptr;
}

} // namespace tw
