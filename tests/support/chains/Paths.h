#pragma once
// The certificate paths of the chain tests, made by make-paths.sh in this folder, with the trust status
// that the chain of each leaf has: the layer's tests and the store components' tests share the table.

#include <cstdint>
#include <vector>

namespace kz::test::chains {

// The system's trust-status bits the paths show.
constexpr uint32_t kBadSignature = 0x8;
constexpr uint32_t kNotForUsage = 0x10;
constexpr uint32_t kUntrustedRoot = 0x20;
constexpr uint32_t kBadBasicConstraints = 0x400;
constexpr uint32_t kPartialChain = 0x10000;
constexpr uint32_t kNoIssuer = kPartialChain | kUntrustedRoot;

/// The roots that the user trusts for the paths.
constexpr const char* kTrustedRoots[] = {"root",        "root-plain", "root-len0", "rollover-old",
                                         "renewed-new", "uid-root",   "dsa-root"};

struct PathCase
{
    const char* what;
    const char* leaf;
    bool tampered;                   ///< the leaf with its signature broken
    std::vector<const char*> others; ///< the certificates beside the leaf in its store
    uint32_t error;
    uint32_t length;
    int at; ///< the element that carries the error
};

inline const std::vector<PathCase>& PathCases()
{
    // clang-format off
    static const std::vector<PathCase> cases = {
        // Names compare under the RFC's rules.
        {"issuer named in other case, spacing and string type", "leaf-folded", false, {}, 0, 2, -1},
        {"issuer named otherwise", "leaf-misnamed", false, {}, kNoIssuer, 1, 0},
        // The root is the trust anchor; an intermediate must be a CA that may sign certificates.
        {"root without basic constraints", "leaf-plain", false, {}, 0, 2, -1},
        {"CA", "leaf-ca", false, {"ca"}, 0, 3, -1},
        {"CA without basic constraints", "leaf-ca_without_constraints", false, {"ca_without_constraints"},
         kBadBasicConstraints, 3, 1},
        {"CA that says it is none", "leaf-ca_false", false, {"ca_false"}, kBadBasicConstraints, 3, 1},
        {"CA whose key may not sign certificates", "leaf-ca_without_certsign", false, {"ca_without_certsign"},
         kNotForUsage, 3, 1},
        // Path lengths, where self-issued certificates do not count.
        {"leaf of a root of path length 0", "leaf-len0", false, {}, 0, 2, -1},
        {"leaf of a CA of path length 0", "leaf-ca-len0", false, {"ca-len0"}, 0, 3, -1},
        {"CA below a CA of path length 0", "leaf-ca-below-len0", false, {"ca-below-len0", "ca-len0"},
         kBadBasicConstraints, 4, 2},
        {"self-issued CA below a CA of path length 0", "leaf-ca-len0-renewed", false,
         {"ca-len0-renewed", "ca-len0"}, 0, 4, -1},
        // Key rollover: two certificates of one name, one key certifying the other.
        {"new key certified by the trusted old key", "leaf-rollover", false, {"rollover-new-with-old"}, 0, 3, -1},
        {"new key without its certificate", "leaf-rollover", false, {}, kNoIssuer, 1, 0},
        {"old key certified by the trusted new key", "leaf-renewed", false, {"renewed-old-with-new"}, 0, 3, -1},
        // Unique identifiers.
        {"unique identifiers", "uid-leaf", false, {}, 0, 2, -1},
        {"unique identifiers, badly signed", "uid-leaf", true, {}, kBadSignature, 2, 0},
        // DSA, with parameters of its own or its issuer's.
        {"DSA", "dsa-ca", false, {}, 0, 2, -1},
        {"DSA key with its issuer's parameters", "dsa-leaf", false, {"dsa-ca"}, 0, 3, -1},
        {"DSA key of another group than its issuer's", "dsa-foreign-leaf", false, {"dsa-foreign-ca"},
         kBadSignature, 3, 0},
    };
    // clang-format on
    return cases;
}

} // namespace kz::test::chains
