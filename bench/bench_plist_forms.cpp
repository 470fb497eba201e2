// The property-list reader on the same contents in its three forms: old-style text (with GNUstep's typed
// values), XML and binary. For each document, the median time of PropertyListReader::read() in each form,
// the old-style reader's throughput and its ratios to the XML and the binary reader. The documents: a
// generated preferences-like dictionary, and each file named on the command line (an old-style, XML or binary
// property list: GNUstep applications ship large old-style ones, such as Charmap's UnicodeData.plist), read
// once and then written in the other forms. Usage: bench_plist_forms [runs] [file...]
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// Works on UTF-16 code units and leaves only printable ASCII in the output, so the text does not
// depend on an encoding.
void appendQuoted(QByteArray& out, const QString& text) {
    out += '"';
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c.unicode());
        } else if (c.unicode() < 0x20 || c.unicode() >= 0x7f) {
            // The escape needs exactly four hex digits, hence the padding: a newline becomes
            // \U000a and é becomes \U00e9. A character beyond 16 bits is written as its two
            // surrogates, one escape each.
            out += "\\U" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        } else {
            out += static_cast<char>(c.unicode());
        }
    }
    out += '"';
}

// The old-style text as GNUstep writes it; only the benchmark needs a writer of this form.
void appendOldStyle(QByteArray& out, const PlistValue& value, int indent) {
    // Pads the entries and the closing bracket only. The caller has already placed the opening one
    // after its own padding or after " = ", so a value starts without padding and ends without a
    // line break.
    const QByteArray pad(indent * 2, ' ');
    switch (value.type()) {
    case PlistValue::Type::Dictionary:
        out += "{\n";
        // Each entry ends with a semicolon, the last one too, unlike the commas of an array, which
        // stand only between elements.
        for (const auto& [key, entry] : value.dictionary()) {
            out += pad + "  ";
            appendQuoted(out, key);
            out += " = ";
            appendOldStyle(out, entry, indent + 1);
            out += ";\n";
        }
        out += pad + "}";
        break;
    case PlistValue::Type::Array:
        out += "(\n";
        for (std::size_t i = 0; i < value.array().size(); ++i) {
            out += pad + "  ";
            appendOldStyle(out, value.array()[i], indent + 1);
            out += i + 1 < value.array().size() ? ",\n" : "\n";
        }
        out += pad + ")";
        break;
    case PlistValue::Type::String:
        appendQuoted(out, value.string());
        break;
    case PlistValue::Type::Integer:
        // The same 64 bits print differently by the flag: with all bits set, 18446744073709551615
        // if unsigned and -1 if signed.
        out += "<*I" +
               (value.integer().isUnsigned ? QByteArray::number(value.integer().bits)
                                           : QByteArray::number(static_cast<qint64>(value.integer().bits))) +
               ">";
        break;
    case PlistValue::Type::Real:
        // Seventeen significant digits bring back the same double on reading; fewer could make the
        // comparison in measure() fail.
        out += "<*R" + QByteArray::number(value.real(), 'g', 17) + ">";
        break;
    case PlistValue::Type::Boolean:
        out += value.boolean() ? "<*BY>" : "<*BN>";
        break;
    case PlistValue::Type::Date:
        // Converted to UTC first, which makes the fixed +0000 true. Only whole seconds are
        // written; the generated dates are whole hours and lose nothing.
        out += "<*D" + value.date().toDateTime().toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s).toLatin1() +
               " +0000>";
        break;
    case PlistValue::Type::Data:
        // Plain hex between the brackets; the missing asterisk tells data from the typed values
        // above.
        out += "<" + value.data().toHex() + ">";
        break;
    }
}

PlistValue::Dictionary generated(int entries) {
    PlistValue::Dictionary root;
    for (int i = 0; i < entries; ++i) {
        const QString key = u"Setting%1"_s.arg(i);
        // Seven kinds of value in turn, so every type the old-style writer handles occurs, in
        // about equal shares.
        switch (i % 7) {
        case 0:
            root.emplace(key, PlistValue(u"Value number %1, with some words in it"_s.arg(i)));
            break;
        case 1:
            root.emplace(key, PlistValue::fromInteger(i * 7919));
            break;
        case 2:
            root.emplace(key, PlistValue::fromReal(i / 7.0));
            break;
        case 3:
            // Seven is odd, so the parity changes from one such entry to the next: 3 gives false,
            // 10 gives true.
            root.emplace(key, PlistValue(i % 2 == 0));
            break;
        case 4:
            root.emplace(key, PlistValue(PlistValue::Date{static_cast<double>(i) * 3600}));
            break;
        case 5:
            // The fill byte is the low byte of the index, so entries 5 and 261 hold the same 48
            // bytes.
            root.emplace(key, PlistValue(QByteArray(48, static_cast<char>(i))));
            break;
        default:
            root.emplace(key,
                         PlistValue(PlistValue::Dictionary{
                             {u"NSWindow Frame"_s, PlistValue(u"100 200 640 480 0 0 1280 800"_s)},
                             {u"Recent"_s, PlistValue(PlistValue::Array{PlistValue(u"/home/a.txt"_s),
                                                                        PlistValue(u"/home/b.txt"_s)})}}));
            break;
        }
    }
    return root;
}

// Needs at least one run, since the middle element is read unconditionally; main() lets only a
// positive count through. With an even count it returns the upper of the two middle times.
double medianMilliseconds(const QByteArray& bytes, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto value = PropertyListReader::read(bytes);
        // Taken while the value is still alive, so freeing the parsed tree is not part of the
        // time.
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (!value)
            std::printf("a document failed to read\n");
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void measure(const char* name, const QByteArray& oldStyle, const PlistValue& value, int runs) {
    if (!value.isDictionary()) {
        std::printf("%-28s its root is not a dictionary, which the writer needs\n", name);
        return;
    }
    const QByteArray xml = PropertyListWriter::write(value.dictionary(), PropertyListFormat::xml);
    const QByteArray binary = PropertyListWriter::write(value.dictionary(), PropertyListFormat::binary);
    // Reads each form back before timing it, since the ratios mean something only for equal
    // contents. A mismatch is reported, and the timing still goes ahead.
    for (const QByteArray* form : {&oldStyle, &xml, &binary}) {
        const auto back = PropertyListReader::read(*form);
        if (!back || !(*back == value))
            std::printf("%s: the three forms do not hold the same contents\n", name);
    }
    const double oldStyleTime = medianMilliseconds(oldStyle, runs);
    const double xmlTime = medianMilliseconds(xml, runs);
    const double binaryTime = medianMilliseconds(binary, runs);
    // Bytes / 1e3 / milliseconds is MB/s: 1,000,000 bytes in 10 ms give 100. A ratio above 1 means
    // the old-style reader took longer than the other one.
    std::printf("%-28s %8.2f MB %9.2f ms %9.2f ms %9.2f ms %8.0f MB/s %8.2f %8.2f\n", name,
                static_cast<double>(oldStyle.size()) / 1e6, oldStyleTime, xmlTime, binaryTime,
                static_cast<double>(oldStyle.size()) / 1e3 / oldStyleTime, oldStyleTime / xmlTime,
                oldStyleTime / binaryTime);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 15;
    int first = 1;
    // toInt() gives 0 for text that is not a number, so a first argument such as a file name
    // leaves the 15 runs in place and is read as a document below.
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0) {
        runs = QByteArray(argv[1]).toInt();
        first = 2;
    }
    std::printf("%-28s %11s %12s %12s %12s %13s %8s %8s\n", "document", "size", "old-style", "XML", "binary",
                "old-style", "old/XML", "old/bin");
    // Two sizes, twenty times apart, show whether the time grows in step with the contents.
    for (const int entries : {1000, 20000}) {
        const PlistValue value(generated(entries));
        QByteArray text;
        appendOldStyle(text, value, 0);
        // The temporary string behind qPrintable() lives until the end of this statement, so the
        // name stays valid throughout the call.
        measure(qPrintable(u"generated, %1 entries"_s.arg(entries)), text, value, runs);
    }
    for (int i = first; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        // A file that cannot be opened or parsed is reported and skipped, and the remaining ones
        // are still measured.
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("%s: cannot be read\n", argv[i]);
            continue;
        }
        const QByteArray bytes = file.readAll();
        const auto value = PropertyListReader::read(bytes);
        if (!value) {
            std::printf("%s: not a property list\n", argv[i]);
            continue;
        }
        QByteArray text;
        appendOldStyle(text, *value, 0);
        // A file in the old-style form is timed as it is; one in another form through its old-style text.
        const bool isText = !bytes.startsWith("bplist") && !bytes.trimmed().startsWith("<?xml");
        measure(qPrintable(QFileInfo(file).fileName()), isText ? bytes : text, *value, runs);
    }
    return 0;
}
