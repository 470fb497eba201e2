#include "core/platform/ProgramBundle.h"

using namespace Qt::StringLiterals;

namespace quillory {

QString ProgramBundle::identifier() {
    return u"com.quillory.Quillory"_s;
}

QString ProgramBundle::name() {
    return u"Quillory"_s;
}

QString ProgramBundle::version() {
    return QStringLiteral(QUILLORY_VERSION);
}

} // namespace quillory
