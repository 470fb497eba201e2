/*
 * Gives each quality of service the fixed label of its global pool.
 */
#include "core/platform/Dispatch.h"

using namespace Qt::StringLiterals;

namespace quillory {

QString globalQueueLabel(QualityOfService quality) {
    switch (quality) {
    case QualityOfService::userInteractive:
        return u"global.userInteractive"_s;
    case QualityOfService::userInitiated:
        return u"global.userInitiated"_s;
    case QualityOfService::utility:
        return u"global.utility"_s;
    case QualityOfService::background:
        return u"global.background"_s;
    }
    // Reached only by a value outside the enumerators; the result is a null string.
    return {};
}

} // namespace quillory
