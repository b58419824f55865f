#!/usr/bin/env bash
# Makes the chain tests' certificate paths in the folder given, as NAME.pem and NAME.der: the roots that
# the tests trust (root, root-plain, root-len0, rollover-old, renewed-new, uid-root, dsa-root) and the
# certificates the paths are built of. The paths that the openssl command cannot make (unique identifiers,
# DSA keys that take their issuer's parameters) are the DER files beside this script.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$1"
cd "$1"
config="$here/paths.cnf"
serial=100

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }
# root NAME SUBJECT PROFILE [REQ-SECTION]: a self-signed certificate for a new key
root() {
    key "$1"
    openssl req -x509 -config "$config" -section "${4:-req}" -key "$1.key" -subj "$2" -days 30 \
        -extensions "$3" -set_serial $((serial++)) -out "$1.pem"
}
# issue NAME SUBJECT PROFILE ISSUER-CERT ISSUER-KEY [KEY]: a certificate for KEY (a new key by default)
issue() {
    local k="${6:-$1}"
    [ -f "$k.key" ] || key "$k"
    openssl req -new -config "$config" -key "$k.key" -subj "$2" -out "$1.csr"
    openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$5.key" -days 10 -extfile "$config" \
        -extensions "$3" -set_serial $((serial++)) -out "$1.pem" 2>/dev/null
}

root root "/CN=Kz Path Root/O=Kz" root
root root-plain "/CN=Kz Plain Root" root_plain
root root-len0 "/CN=Kz Short Root" root_len0

# Names: the root's key under its name in other case, spacing and string type, and under a wrong name.
openssl req -x509 -config "$config" -section printable -key root.key -subj "/CN=  kz   PATH root /O=KZ" \
    -days 30 -extensions root -set_serial $((serial++)) -out root-folded.pem
openssl req -x509 -config "$config" -key root.key -subj "/CN=Kz Path Rooot/O=Kz" -days 30 -extensions root \
    -set_serial $((serial++)) -out root-misnamed.pem
issue leaf-folded "/CN=Folded" leaf root-folded root
issue leaf-misnamed "/CN=Misnamed" leaf root-misnamed root

# CA marks of intermediates.
issue leaf-plain "/CN=Under Plain" leaf root-plain root-plain
for profile in ca ca_without_constraints ca_false ca_without_certsign; do
    issue "$profile" "/CN=Kz ${profile//_/ }" "$profile" root root
    issue "leaf-$profile" "/CN=Under ${profile//_/ }" leaf "$profile" "$profile"
done

# Path lengths: self-issued certificates do not count.
issue leaf-len0 "/CN=Under Short Root" leaf root-len0 root-len0
issue ca-len0 "/CN=Kz Short CA" ca_len0 root root
issue leaf-ca-len0 "/CN=Under Short CA" leaf ca-len0 ca-len0
issue ca-below-len0 "/CN=Kz Below Short CA" ca ca-len0 ca-len0
issue leaf-ca-below-len0 "/CN=Too Deep" leaf ca-below-len0 ca-below-len0
issue ca-len0-renewed "/CN=Kz Short CA" ca ca-len0 ca-len0 ca-len0-new
issue leaf-ca-len0-renewed "/CN=Under Renewed Short CA" leaf ca-len0-renewed ca-len0-new

# Key rollover: the new key certified by the old (the old root is trusted), and the old key certified by
# the new (the new root is trusted).
root rollover-old "/CN=Kz Rollover Root" root
issue rollover-new-with-old "/CN=Kz Rollover Root" ca rollover-old rollover-old rollover-new
issue leaf-rollover "/CN=Under New Key" leaf rollover-new-with-old rollover-new
root renewed-new "/CN=Kz Renewed Root" root
issue renewed-old-with-new "/CN=Kz Renewed Root" ca renewed-new renewed-new renewed-old
issue leaf-renewed "/CN=Under Old Key" leaf renewed-old-with-new renewed-old

for f in *.pem; do openssl x509 -in "$f" -outform DER -out "${f%.pem}.der"; done
for f in "$here"/*.der; do
    cp "$f" .
    openssl x509 -inform DER -in "$f" -out "$(basename "${f%.der}").pem"
done
