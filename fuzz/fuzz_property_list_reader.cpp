// Feeds arbitrary bytes to the property-list reader. Beyond the sanitizers' checks it aborts when
// - validity depends on the keys asked of readDictionary(),
// - readDictionary() materialises anything other than the requested entries of the full read,
// - a dictionary read does not come back equal after writing it in either form (XML keeps whole
//   seconds of the years 0000..9999 only, so there a second round trip must change nothing instead),
// - the XML written is not well-formed XML 1.0 for a standard reader (Qt's), or the writer takes the binary
//   form for a dictionary whose strings XML can carry.

#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"

#include <QByteArrayView>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// Both bounds count seconds from 2001-01-01T00:00:00Z, the zero point of property-list dates:
// 730851 days of 86400 seconds separate it from the start of year 0000, hence -63145526400.
constexpr double earliestXmlDate = -63145526400; // 0000-01-01T00:00:00Z
constexpr double latestXmlDate = 252423993599;   // 9999-12-31T23:59:59Z

[[noreturn]] void fail(const char* check) {
    std::fprintf(stderr, "property-list fuzz check failed: %s\n", check);
    std::abort();
}

// Tells whether the XML round trip can be held to exact equality. One unfit date at any depth
// makes the whole value unfit, while an empty container fits.
bool datesFitXml(const PlistValue& value) {
    switch (value.type()) {
    case PlistValue::Type::Dictionary:
        for (const auto& entry : value.dictionary()) {
            if (!datesFitXml(entry.second))
                return false;
        }
        return true;
    case PlistValue::Type::Array:
        for (const PlistValue& element : value.array()) {
            if (!datesFitXml(element))
                return false;
        }
        return true;
    case PlistValue::Type::Date: {
        const double seconds = value.date().secondsSinceReferenceDate;
        // A date of 0.5 fails the whole-second test and NaN fails it too, since it never equals
        // itself. Infinity equals its own floor and is turned away by the range instead.
        return std::floor(seconds) == seconds && seconds >= earliestXmlDate && seconds <= latestXmlDate;
    }
    default:
        return true;
    }
}

// NUL and the other C0 controls but tab, line feed and carriage return, U+FFFE and U+FFFF have no form in
// XML.
bool xmlCarries(const QString& text) {
    return std::none_of(text.cbegin(), text.cend(), [](QChar unit) {
        const char16_t c = unit.unicode();
        return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
    });
}

bool xmlCarries(const PlistValue& value) {
    switch (value.type()) {
    case PlistValue::Type::Dictionary:
        return std::all_of(value.dictionary().cbegin(), value.dictionary().cend(), [](const auto& entry) {
            return xmlCarries(entry.first) && xmlCarries(entry.second);
        });
    case PlistValue::Type::Array:
        return std::all_of(value.array().cbegin(), value.array().cend(),
                           [](const PlistValue& element) { return xmlCarries(element); });
    case PlistValue::Type::String:
        return xmlCarries(value.string());
    default:
        return true;
    }
}

bool isWellFormedXml(const QByteArray& bytes) {
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

PlistValue::Dictionary writtenAndRead(const PlistValue::Dictionary& dictionary, PropertyListFormat format) {
    const QByteArray bytes = PropertyListWriter::write(dictionary, format);
    if (format == PropertyListFormat::xml) {
        const bool binary = bytes.startsWith("bplist00");
        if (binary == xmlCarries(PlistValue(dictionary)))
            fail(binary ? "binary form written for a dictionary XML can carry"
                        : "XML written for a dictionary XML cannot carry");
        if (!binary && !isWellFormedXml(bytes))
            fail("the XML written is not well-formed");
    }
    const auto back = PropertyListReader::read(bytes);
    if (!back)
        fail("the written document does not read back");
    if (!back->isDictionary())
        fail("the written document reads back as another type");
    return back->dictionary();
}

// With exact set, the first reading must equal the input. Otherwise the first pass may change a
// date such as 0.5, so its result becomes the baseline and a second pass has to reproduce it.
void checkRoundTrip(const PlistValue::Dictionary& dictionary, PropertyListFormat format, bool exact) {
    const PlistValue::Dictionary once = writtenAndRead(dictionary, format);
    if (exact) {
        if (PlistValue(once) != PlistValue(dictionary))
            fail(format == PropertyListFormat::xml ? "XML round trip changed the value"
                                                   : "binary round trip changed the value");
    } else if (PlistValue(writtenAndRead(once, format)) != PlistValue(once)) {
        fail("a second XML round trip changed the value");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The catalogue's own keys among them: an Info.plist's identifier and a preferences file's key
    // equivalents.
    static const QStringList keys{u"CFBundleIdentifier"_s, u"NSUserKeyEquivalents"_s, u"a"_s, u"CF$UID"_s};
    const auto value = PropertyListReader::read(input);
    const auto some = PropertyListReader::readDictionary(input, keys);
    const auto none = PropertyListReader::readDictionary(input, {});

    if (!value) {
        if (some || none || some.error() != value.error() || none.error() != value.error())
            fail("readDictionary() accepts what read() rejects");
        return 0;
    }
    if (!value->isDictionary()) {
        if (some || none || some.error().reason != PropertyListReadError::notADictionary ||
            none.error().reason != PropertyListReadError::notADictionary)
            fail("readDictionary() does not report notADictionary");
        return 0;
    }
    if (!some || !none)
        fail("readDictionary() rejects what read() accepts");
    if (!none->empty())
        fail("readDictionary() without keys materialised entries");
    PlistValue::Dictionary selected;
    for (const QString& key : keys) {
        if (const PlistValue* entry = value->value(key))
            selected.emplace(key, *entry);
    }
    if (PlistValue(*some) != PlistValue(selected))
        fail("readDictionary() differs from the entries of read()");

    checkRoundTrip(value->dictionary(), PropertyListFormat::binary, true);
    checkRoundTrip(value->dictionary(), PropertyListFormat::xml, datesFitXml(*value));
    return 0;
}
