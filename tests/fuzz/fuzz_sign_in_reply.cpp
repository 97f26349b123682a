// The sign-in reply in its three tiers: strict JSON, the text between the outer braces, and the raw
// scan for a quoted token.
#include "FuzzEnvironment.h"
#include "SignInReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = FuzzEnvironment::bytes(data, size);
    const SignInReply reply = SignInReply::parse(body);
    // A token can only come from the reply: whatever tier found it, its text is in the body.
    if (!reply.token.isEmpty() && reply.token != reply.tokenCandidate && reply.token != reply.rawExtracted)
        FuzzEnvironment::fail("the token is neither the key search's nor the raw scan's");
    SignInReply::extractQuotedValue(body, QByteArrayLiteral("\"access_token\""));
    return 0;
}
