/*
 * Builds the model and hashes the title and application, the same two fields that the defaulted
 * operator== compares, so both must change together.
 */
#include "gui/features/detail/ApplicationDetailItemModel.h"

#include "core/models/HashCombiner.h"

namespace quillory {

ApplicationDetailItemModel::ApplicationDetailItemModel(QString title, Application application)
    : m_title(std::move(title)), m_application(std::move(application)) {}

size_t qHash(const ApplicationDetailItemModel& model, size_t seed) noexcept {
    HashCombiner hash(seed);
    hash.add(model.title());
    hash.add(model.application());
    return hash.result();
}

} // namespace quillory
