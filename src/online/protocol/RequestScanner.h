#pragma once
// A quick read of the requests and payloads clients send, without building a JSON document:
// the server reads every move it relays, and most of that time went into the document. It reads
// the plain JSON our clients write (any white space, strings without escapes, small integers)
// and leaves anything else to the full readers of ClientMessages.h and Payloads.h, so a
// scanner that gives up is never wrong, only slower. tests/fuzz/RequestScanFuzz.cpp holds it to
// the full readers.
#include <string_view>

#include "online/protocol/ClientMessages.h"
#include "online/protocol/Payloads.h"

namespace protocol {

// True when the scanner has read the text: out then holds what parseRequest would fill in, and
// parseRequest would have returned true. False when the text is outside what the scanner reads,
// or is no JSON object: the caller then reads it with parseRequest.
bool scanRequest(std::string_view text, Request& out, TextEncoding encoding);

// True when the scanner has read the text as an object with a string "a": out then holds what
// parsePayload would fill in. False otherwise: the caller then reads it with parsePayload.
bool scanPayload(std::string_view text, Payload& out, TextEncoding encoding);

}  // namespace protocol
