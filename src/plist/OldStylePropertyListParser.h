#pragma once

#include "plist/PlistTreeBuilder.h"
#include "plist/PropertyListReader.h"

#include <QByteArrayView>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <string>

namespace quillory {

// The old-style text form (OpenStep), with GNUstep's typed values: { key = value; }, ( a, b ), "quoted" and
// bare strings, <hex data>, <*I12>, <*R1.5>, <*BY>, <*BN> and <*D2001-01-01 00:00:00 +0000>, and // and
// /* */ comments. Every bare or quoted word is a string, as on the platforms that read this form; text is
// UTF-8. Read in one pass with an explicit stack, nesting no deeper than PropertyListLimits::maxDepth; the
// whole document is validated, values are materialised only where the caller asked for them. Text cannot
// share one value between two places as a binary list can: every value takes at least one byte of its own,
// so PropertyListLimits::maxNodes() holds by construction.
class OldStylePropertyListParser final {
public:
    explicit OldStylePropertyListParser(QByteArrayView data);
    Q_DISABLE_COPY_MOVE(OldStylePropertyListParser)

    // Whether a text that is not binary is in this form rather than XML: it does not open with a tag. Data
    // (<0fbd>) and typed values (<*I1>) open with '<' too, but no tag is hexadecimal digits up to its '>'.
    static bool hasOldStyleStart(QByteArrayView data);

    std::expected<PlistValue, PropertyListReadError> parse();
    std::expected<PlistValue::Dictionary, PropertyListReadError> parseDictionary(const QStringList& keys);

private:
    // Where the reader stopped: the end of the bytes, or a fault there.
    PropertyListReadError failure() const;
    bool parseDocument();
    bool parseValues();
    bool beginValue();
    bool readKey(PlistTreeBuilder::Frame& frame);
    // Closes the innermost container, which ends an element of its parent.
    void closeContainer();
    void finishValue();

    bool skipSpace();
    // A bare or quoted string; with `out` it is decoded there.
    bool readString(QString* out);
    bool readQuoted(QString* out);
    bool readData(QByteArray* out);
    bool readTyped(bool build);

    const char* m_begin;
    const char* m_end;
    const char* m_position;
    bool m_rootIsDictionary = false;
    bool m_tooDeep = false;
    QStringList m_wantedKeys;
    std::string m_scratch;
    PlistTreeBuilder m_tree;
};

} // namespace quillory
