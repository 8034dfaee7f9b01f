#!/usr/bin/env bash
# Instructions per block of the cipher's block operations, counted with callgrind (stable on a
# busy machine, unlike timings). Counts only inside EncryptBlocks/DecryptBlocks, or inside
# EVP_CipherUpdate for OpenSSL; the work is 4 x 1 MiB.
#   bash bench/cipher/callgrind.sh [builddir]
set -euo pipefail
build=${1:-build}
bench="$build/bench/cipher/bench_aes"
[ -x "$bench" ] || { echo "no $bench: build with -DTARNOK_BENCHMARKS=ON first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# case, block bytes, our function
rows=(
  "aes128-cbc-enc 16 AES::EncryptBlocks"
  "aes128-cbc-dec 16 AES::DecryptBlocks"
  "aes128-ecb-enc 16 AES::EncryptBlocks"
  "rijndael256-cbc-enc 32 AES::EncryptBlocks"
  "rijndael256-cbc-dec 32 AES::DecryptBlocks"
  "rijndael256-ecb-enc 32 AES::EncryptBlocks"
)

count() { # engine case function blockbytes [env...]
  local engine=$1 name=$2 function=$3 block=$4; shift 4
  local file="$out/$engine-$name.out"
  env "$@" valgrind --tool=callgrind --callgrind-out-file="$file" "--toggle-collect=$function*" \
    "$bench" --work "$name" "$engine" >/dev/null 2>&1
  local total
  total=$(awk '/^summary:/ {print $2}' "$file")
  echo $(( total / (4 * 1048576 / block) ))
}

printf '%-22s %10s %12s\n' "case" "ours" "OpenSSL tables"
for row in "${rows[@]}"; do
  read -r name block function <<<"$row"
  ours=$(count ours "$name" "$function" "$block")
  theirs=-
  if [ "$block" = 16 ]; then
    theirs=$(count openssl "$name" EVP_CipherUpdate "$block" OPENSSL_ia32cap="~0x200020200000000")
  fi
  printf '%-22s %10s %12s\n' "$name" "$ours" "$theirs"
done
echo "(instructions per block)"
