#include "platform/storage/PropertyList.h"

#include "platform/base/Utf8.h"
#include "platform/storage/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <sstream>

namespace platform {
namespace {

// Deeper nesting than this is not a file we wrote; refusing it keeps a hostile file from
// exhausting the stack.
constexpr int kMaxDepth = 200;

struct StringWriter : pugi::xml_writer {
    std::string out;
    // pugixml hands over its output in pieces, so each call must append and not replace.
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Recurses once per nested array or dictionary. On failure out may already hold part of the
// content, so callers must discard it.
bool parseValue(const pugi::xml_node& node, PlistValue& out, int depth, std::string& error) {
    // The root has depth 0, so a value at depth 200 is still read and one at 201 is refused.
    if (depth > kMaxDepth) {
        error = "nested too deeply";
        return false;
    }
    std::string name = node.name();
    // Dates and data are kept as their plain text, undecoded. Their element name is lost: writing
    // them back produces string elements.
    if (name == "string" || name == "date" || name == "data") {
        out = PlistValue(std::string(node.child_value()));
        return true;
    }
    if (name == "integer") {
        std::string t = node.child_value();
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good number.
        errno = 0;
        long long v = std::strtoll(t.c_str(), &end, 10);
        while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) ++end;
        // "12" followed by a line break is accepted because the loop above skips trailing blanks;
        // "12a" is refused, and so is 99999999999999999999, through ERANGE.
        if (t.empty() || errno == ERANGE || !end || *end != '\0') {
            error = "bad integer \"" + t + "\"";
            return false;
        }
        out = PlistValue(v);
        return true;
    }
    if (name == "real") {
        std::string t = node.child_value();
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) ++end;
        if (t.empty() || !end || *end != '\0') {
            error = "bad real \"" + t + "\"";
            return false;
        }
        out = PlistValue(v);
        return true;
    }
    if (name == "true" || name == "false") {
        out = PlistValue(name == "true");
        return true;
    }
    if (name == "array") {
        out = PlistValue::makeArray();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            // Text nodes are not items. An array holding only blanks has one, because of the
            // whitespace flag used in fromXml, and still reads as empty.
            if (child.type() != pugi::node_element) continue;
            PlistValue item;
            if (!parseValue(child, item, depth + 1, error)) return false;
            out.push_back(std::move(item));
        }
        return true;
    }
    if (name == "dict") {
        out = PlistValue::makeDict();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            // Keys and values are siblings in turn, so an element met here must be a key.
            if (std::string(child.name()) != "key") {
                error = std::string("dict entry <") + child.name() + "> without a key";
                return false;
            }
            std::string key = child.child_value();
            pugi::xml_node valueNode = child.next_sibling();
            while (valueNode && valueNode.type() != pugi::node_element) valueNode = valueNode.next_sibling();
            if (!valueNode) {
                error = "key \"" + key + "\" without a value";
                return false;
            }
            PlistValue value;
            if (!parseValue(valueNode, value, depth + 1, error)) return false;
            // A repeated key keeps its first position but takes the last value.
            out.set(key, std::move(value));
            // Jump to the value just read, so that the loop's next_sibling lands on the following
            // key and not on this value.
            child = valueNode;
        }
        return true;
    }
    // An unknown element fails the whole document; nothing is skipped silently.
    error = "unknown element <" + name + ">";
    return false;
}

// The text as XML 1.0 can carry it: a character the format has no place for (a control
// character other than tab and line breaks, U+FFFE, U+FFFF, a malformed byte) becomes U+FFFD,
// since even a character reference to it would make the file unreadable to a strict parser.
// A NUL goes the same way instead of cutting the text short.
std::string xmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = nextCodePoint(text, at);
        const bool allowed = cp >= 0x20 ? cp != 0xFFFE && cp != 0xFFFF : cp == '\t' || cp == '\n' || cp == '\r';
        appendUtf8(out, allowed ? cp : 0xFFFD);
    }
    return out;
}

void writeValue(pugi::xml_node parent, const PlistValue& v) {
    using T = PlistValue::Type;
    switch (v.getType()) {
    case T::String: parent.append_child("string").text().set(xmlText(v.asString()).c_str()); break;
    case T::Integer: parent.append_child("integer").text().set(std::to_string(v.asInteger()).c_str()); break;
    case T::Real: {
        char buf[40];
        std::snprintf(buf, sizeof(buf), "%.17g", v.asReal());
        parent.append_child("real").text().set(buf);
        break;
    }
    case T::Boolean: parent.append_child(v.asBool() ? "true" : "false"); break;
    case T::Array: {
        pugi::xml_node a = parent.append_child("array");
        for (const auto& item : v.items()) writeValue(a, item);
        break;
    }
    case T::Dict: {
        pugi::xml_node d = parent.append_child("dict");
        for (const auto& [key, value] : v.entries()) {
            d.append_child("key").text().set(xmlText(key).c_str());
            writeValue(d, value);
        }
        break;
    }
    }
}

} // namespace

bool PropertyList::fromXml(const std::string& xml, PlistValue& out, std::string* error) {
    std::string why;
    pugi::xml_document doc;
    // A string of only spaces is still a string; keep its text.
    pugi::xml_parse_result res =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!res) {
        why = std::string("not XML: ") + res.description() + " at offset " + std::to_string(res.offset);
    } else {
        pugi::xml_node root = doc.document_element();
        // The plist wrapper is optional: a document whose root is a bare dict is read as well.
        if (std::string(root.name()) == "plist") {
            root = root.first_child();
            while (root && root.type() != pugi::node_element) root = root.next_sibling();
        }
        if (!root) {
            why = "no value in the property list";
        } else {
            // Parsed into a local first, so out keeps its old value when parsing fails halfway.
            PlistValue v;
            if (parseValue(root, v, 0, why)) {
                out = std::move(v);
                return true;
            }
        }
    }
    if (error) *error = why;
    return false;
}

std::string PropertyList::toXml(const PlistValue& root) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node plist = doc.append_child("plist");
    plist.append_attribute("version") = "1.0";
    writeValue(plist, root);
    StringWriter w;
    doc.save(w, "\t", pugi::format_default, pugi::encoding_utf8);
    // A reader turns a raw carriage return into a line feed, as XML wants, so one in a text must
    // go out as a character reference. The writer's own line breaks are bare line feeds, so
    // every carriage return in its output is part of a text.
    std::string out;
    out.reserve(w.out.size());
    for (char c : w.out) {
        if (c == '\r') out += "&#13;";
        else out += c;
    }
    return out;
}

PlistValue PropertyList::readFile(const std::string& path) {
    std::string text;
    // A file that can't be read gives an empty dictionary without a warning here; only one that
    // was read but not understood is reported below.
    if (!FileSystem::readFile(path, text)) return PlistValue::makeDict();
    PlistValue v;
    std::string error;
    if (!fromXml(text, v, &error)) {
        std::fprintf(stderr, "tessaly: warning: %s is not a readable property list (%s); read as empty\n",
                     path.c_str(), error.c_str());
        return PlistValue::makeDict();
    }
    return v;
}

bool PropertyList::writeToFile(const PlistValue& root, const std::string& path) {
    std::string error;
    if (FileSystem::writeFileAtomically(path, toXml(root), &error)) return true;
    std::fprintf(stderr, "tessaly: warning: %s\n", error.c_str());
    return false;
}

void PropertyList::writeToFileAsync(const PlistValue& root, const std::string& path,
                                    BackgroundWriter::Completion done, BackgroundWriter& writer) {
    // Serialised now, on the caller's thread, so later changes to root do not leak into this write.
    writer.write(path, toXml(root), std::move(done));
}

} // namespace platform
