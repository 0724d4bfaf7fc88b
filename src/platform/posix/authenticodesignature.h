#pragma once

#include "authenticodecommon.h"

#include <span>
#include <vector>

namespace kelvra::platform::authenticode {

/// An Authenticode signature as read from a PE file's certificate table, not yet verified.
struct Signature {
    Pkcs7Ptr signedData;
    /// The SpcIndirectDataContent's value without its tag and length: the bytes the signer's message
    /// digest covers. Points into signedData.
    std::span<const unsigned char> signedContent;
    const EVP_MD *imageDigestAlgorithm = nullptr;
    std::vector<unsigned char> imageDigest; ///< the digest of the image that the signer vouches for

    PKCS7_SIGNER_INFO *signer() const;
};

/// Reads the one WIN_CERTIFICATE (revision 2.0, PKCS#7 SignedData) that fills a certificate table, and
/// the image digest inside it; throws Rejected for anything else. Only the quadword padding may follow
/// the SignedData: bytes appended inside a signature would travel with the file unsigned.
Signature readSignature(std::span<const unsigned char> table);

} // namespace kelvra::platform::authenticode
