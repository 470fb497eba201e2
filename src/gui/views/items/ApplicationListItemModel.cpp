/*
 * Builds a row together with its hash, which fieldHash() combines from the four fields in a fixed
 * order.
 */
#include "gui/views/items/ApplicationListItemModel.h"

#include "core/models/HashCombiner.h"

namespace quillory {

namespace {

size_t fieldHash(const QString& title, const QString& subtitle, bool synced, const Application& application) {
    HashCombiner hash(0);
    hash.add(title);
    hash.add(subtitle);
    hash.add(synced ? 1 : 0);
    hash.add(application);
    return hash.result();
}

} // namespace

// Members are initialised in declaration order; m_hash has to stay declared last, because
// fieldHash() reads the fields after the moves.
ApplicationListItemModel::ApplicationListItemModel(QString title, QString subtitle, bool synced,
                                                   Application application)
    : m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_synced(synced),
      m_application(std::move(application)), m_hash(fieldHash(m_title, m_subtitle, m_synced, m_application)) {
}

} // namespace quillory
