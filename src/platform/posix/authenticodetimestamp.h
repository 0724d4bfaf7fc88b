#pragma once

#include "authenticodecommon.h"

#include <ctime>
#include <optional>

namespace kelvra::platform::authenticode {

/// The time at which the RFC 3161 timestamp among signer's unsigned attributes proves that its signature
/// already existed, or nothing when the signer carries no such timestamp. The timestamp's own chain must
/// end at a root of trust and its authority hold the timeStamping usage; a timestamp that fails any
/// check throws Rejected rather than counting as absent, since the signer put it there to be relied on.
/// Legacy Authenticode countersignatures are not read: a signer with only such a timestamp counts as
/// having none.
std::optional<std::time_t> verifiedTimestamp(PKCS7_SIGNER_INFO *signer, X509_STORE *trust);

} // namespace kelvra::platform::authenticode
