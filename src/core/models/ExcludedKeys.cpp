#include "core/models/ExcludedKeys.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// A default names either a whole path, one level per "/" of its pattern, or a key's own name at any level.
struct DefaultRule {
    ExcludedKeys::Default shown;
    bool anyLevel = false;
    // Names the pattern takes that are no geometry.
    QStringList except;
};

QList<DefaultRule> makeDefaultRules(PreferenceKind kind) {
    switch (kind) {
    case PreferenceKind::container:
    case PreferenceKind::library:
        return {{{u"NSWindow Frame *"_s, u"window frames"_s}, false, {}},
                {{u"NSSplitView Subview Frames *"_s, u"split-view sizes"_s}, false, {}}};
    case PreferenceKind::gsettings:
        return {{{u"window-*"_s, u"window geometry, at every level"_s}, true, {}},
                // Tab, indent and line sizes are counted in characters and lines, and are the user's choice
                // on every computer alike.
                {{u"*-width"_s, u"widths, at every level (not tab-width or indent-width)"_s},
                 true,
                 {u"tab-width"_s, u"indent-width"_s}},
                {{u"*-height"_s, u"heights, at every level (not line-height)"_s}, true, {u"line-height"_s}},
                {{u"state"_s, u"the window state child"_s}, false, {}}};
    case PreferenceKind::kconfig:
        return {{{u"MainWindow/*Width*"_s, u"main window widths"_s}, false, {}},
                {{u"MainWindow/*Height*"_s, u"main window heights"_s}, false, {}},
                {{u"MainWindow/*Position*"_s, u"main window positions"_s}, false, {}},
                {{u"MainWindow/*Window-Maximized*"_s, u"whether the main window is maximized"_s}, false, {}}};
    }
    return {};
}

// Built once: every key of every apply asks.
const QList<DefaultRule>& defaultRules(PreferenceKind kind) {
    static const QList<DefaultRule> bundle = makeDefaultRules(PreferenceKind::library);
    static const QList<DefaultRule> gsettings = makeDefaultRules(PreferenceKind::gsettings);
    static const QList<DefaultRule> kconfig = makeDefaultRules(PreferenceKind::kconfig);
    switch (kind) {
    case PreferenceKind::gsettings:
        return gsettings;
    case PreferenceKind::kconfig:
        return kconfig;
    case PreferenceKind::container:
    case PreferenceKind::library:
        break;
    }
    return bundle;
}

// Whether `text` matches `pattern`, in which only "*" is special and stands for any text.
bool wildcardMatches(QStringView pattern, QStringView text) {
    const QList<QStringView> pieces = pattern.split(u'*');
    if (pieces.size() == 1)
        return pattern == text;
    if (!text.startsWith(pieces.first()) || !text.endsWith(pieces.last()) ||
        text.size() < pieces.first().size() + pieces.last().size())
        return false;
    qsizetype position = pieces.first().size();
    const qsizetype end = text.size() - pieces.last().size();
    for (qsizetype index = 1; index + 1 < pieces.size(); ++index) {
        const qsizetype found = text.left(end).indexOf(pieces[index], position);
        if (found < 0)
            return false;
        position = found + pieces[index].size();
    }
    return true;
}

} // namespace

ExcludedKeys::ExcludedKeys(PreferenceKind kind, QStringList names)
    : m_kind(kind), m_names(std::move(names)) {}

std::optional<QString> ExcludedKeys::refusal(const QString& name) {
    if (name.isEmpty())
        return u"an excluded key needs a name"_s;
    return std::nullopt;
}

QList<ExcludedKeys::Default> ExcludedKeys::defaults(PreferenceKind kind) {
    QList<Default> shown;
    for (const DefaultRule& rule : defaultRules(kind))
        shown.append(rule.shown);
    return shown;
}

bool ExcludedKeys::matchesName(const QString& joinedPath) const {
    for (const QString& name : m_names) {
        if (refusal(name))
            continue;
        if (name.endsWith(u'*') ? joinedPath.startsWith(QStringView(name).chopped(1)) : joinedPath == name)
            return true;
    }
    return false;
}

bool ExcludedKeys::excludes(const QStringList& path) const {
    // A path is excluded when it or a path above it is named, so that a name keeps a whole child.
    QString joined;
    for (qsizetype level = 0; level < path.size(); ++level) {
        joined += (level == 0 ? QString() : u"/"_s) + path[level];
        if (matchesName(joined))
            return true;
    }
    return excludingDefault(path).has_value();
}

std::optional<ExcludedKeys::Default> ExcludedKeys::excludingDefault(const QStringList& path) const {
    QString joined;
    for (qsizetype level = 0; level < path.size(); ++level) {
        joined += (level == 0 ? QString() : u"/"_s) + path[level];
        for (const DefaultRule& rule : defaultRules(m_kind)) {
            const bool matches = rule.anyLevel ? wildcardMatches(rule.shown.pattern, path[level])
                                               : level == rule.shown.pattern.count(u'/') &&
                                                     wildcardMatches(rule.shown.pattern, joined);
            if (matches && !rule.except.contains(path[level]))
                return rule.shown;
        }
    }
    return std::nullopt;
}

void ExcludedKeys::keep(const PlistValue::Dictionary& incoming, const PlistValue::Dictionary& local,
                        QStringList& path, PlistValue::Dictionary& result) const {
    static const PlistValue::Dictionary none;
    const auto visit = [&](const QString& key, const PlistValue* incomingValue,
                           const PlistValue* localValue) {
        path.append(key);
        if (excludes(path)) {
            if (localValue)
                result.insert_or_assign(key, *localValue);
        } else if ((incomingValue && incomingValue->isDictionary()) ||
                   (!incomingValue && localValue && localValue->isDictionary())) {
            // Entered on both sides, so that a key excluded below keeps its local value there too.
            PlistValue::Dictionary nested;
            keep(incomingValue ? incomingValue->dictionary() : none,
                 localValue && localValue->isDictionary() ? localValue->dictionary() : none, path, nested);
            // A dictionary only this computer has is there for the excluded keys it holds alone. One that
            // came holding nothing but excluded keys is there only where it was there locally (or came
            // empty), as a KConfig group or a GSettings child without keys is no group or child.
            const bool kept = incomingValue ? incomingValue->dictionary().empty() || localValue : false;
            if (!nested.empty() || kept)
                result.insert_or_assign(key, PlistValue(std::move(nested)));
        } else if (incomingValue) {
            result.insert_or_assign(key, *incomingValue);
        }
        path.removeLast();
    };
    auto left = incoming.begin();
    auto right = local.begin();
    // Both maps are sorted by key: one walk sees every key of either side.
    while (left != incoming.end() || right != local.end()) {
        if (right == local.end() || (left != incoming.end() && left->first < right->first)) {
            visit(left->first, &left->second, nullptr);
            ++left;
        } else if (left == incoming.end() || right->first < left->first) {
            visit(right->first, nullptr, &right->second);
            ++right;
        } else {
            visit(left->first, &left->second, &right->second);
            ++left;
            ++right;
        }
    }
}

PlistValue::Dictionary ExcludedKeys::keepingLocal(const PlistValue::Dictionary& incoming,
                                                  const PlistValue::Dictionary& local) const {
    PlistValue::Dictionary result;
    QStringList path;
    keep(incoming, local, path, result);
    return result;
}

} // namespace quillory
