// The server's quick reader of requests and payloads against the full readers: whenever the
// scanner says it has read a text, the full reader reads it too and finds the same request or
// payload, field by field. (The scanner may decline any text; the full reader then reads it.)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/Payloads.h"
#include "online/protocol/RequestScanner.h"
#include "online/protocol/Utf8.h"

using namespace protocol;

namespace {

bool sameToss(const Toss& a, const Toss& b) {
    return a.firstTurn == b.firstTurn && a.color == b.color && a.cols == b.cols && a.rows == b.rows &&
           a.hasPreEdges == b.hasPreEdges && a.preEdges == b.preEdges;
}

// What a reader of the payload may use: the kind, its action, whether it is well formed, and
// the members of a well-formed kind.
bool samePayload(const Payload& a, const Payload& b) {
    if (a.kind != b.kind || a.action != b.action || a.wellFormed != b.wellFormed) return false;
    if (!a.wellFormed) return true;
    if (a.kind == PayloadKind::Drawn) return a.idx == b.idx;
    if (a.kind == PayloadKind::Toss) return sameToss(a.toss, b.toss);
    return true;
}

void checkRequest(std::string_view text, TextEncoding encoding) {
    Request scanned;
    if (!scanRequest(text, scanned, encoding)) return;
    Request parsed;
    FUZZ_CHECK(parseRequest(text, parsed, encoding));
    FUZZ_CHECK(scanned.kind == parsed.kind && scanned.clientId == parsed.clientId &&
               scanned.z == parsed.z && scanned.to == parsed.to &&
               scanned.payloadJson == parsed.payloadJson);
    if (scanned.kind == RequestKind::InGame) FUZZ_CHECK(samePayload(scanned.payload, parsed.payload));
}

void checkPayload(std::string_view text, TextEncoding encoding) {
    Payload scanned;
    if (!scanPayload(text, scanned, encoding)) return;
    Payload parsed;
    FUZZ_CHECK(parsePayload(text, parsed));
    FUZZ_CHECK(samePayload(scanned, parsed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkRequest(text, TextEncoding::Unchecked);
    checkPayload(text, TextEncoding::Unchecked);
    // The server's frames are UTF-8 already, and it says so.
    if (isValidUtf8(text)) {
        checkRequest(text, TextEncoding::CheckedUtf8);
        checkPayload(text, TextEncoding::CheckedUtf8);
    }
    // A payload inside a text is read as the text's "p" too.
    const auto open = text.find("\"p\":{");
    if (open != std::string_view::npos) checkPayload(text.substr(open + 4, text.size() - open - 5), TextEncoding::Unchecked);
    return 0;
}
