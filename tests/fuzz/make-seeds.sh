#!/usr/bin/env bash
# Writes the seed corpus of each fuzz target into tests/fuzz/corpus/<target>/: a few inputs
# that reach each target's main paths, so a short run starts deep. Run it again after changing
# how a target reads its input; the seeds are committed.
set -euo pipefail
corpus=$(cd "$(dirname "$0")" && pwd)/corpus

# seed <target> <name> <hex bytes...>
seed() {
  local target=$1 name=$2
  shift 2
  mkdir -p "$corpus/$target"
  local hex
  hex=$(echo "$*" | tr -d ' \n')
  printf "$(echo "$hex" | sed 's/../\\x&/g')" >"$corpus/$target/$name"
}
zeros() { printf '00%.0s' $(seq "$1"); }

# fuzz_frame: received reports, the report id in front.
report() { local bytes; bytes=$(echo "$*" | tr -d ' '); echo "$bytes$(zeros $((65 - ${#bytes} / 2)))"; }
seed fuzz_frame read-reply "$(report 00 02 0E 12 00 41 25 00 00 20 00 08 01 00 00 00 00 00 00 00 B2 03)"
seed fuzz_frame reply-without-data "$(report 00 02 00 1E 00 41 03)"
seed fuzz_frame status-reply "$(report 00 02 11 22 33 44 55 66 03)"
seed fuzz_frame stray-start-byte "$(report 00 02 02 00 1E 00 41 03)"
seed fuzz_frame no-start-byte "$(zeros 65)"
seed fuzz_frame cut-short 00 02 0E 12 00 41 25 00 00

# fuzz_bytereader: byte order, length, the bytes, then operations (the operation's number, then
# its arguments): 0 read, 1 skip, 2..5 numbers, 6 getBytes, 7 getBytesRaw, 8 getRemaining,
# 9 getUntil, 10 peekByte, 11 peekPointer, 12 canRead, 13 setDirection, 14 setByteOrder.
# Counts: below 80 as they are, 80..9F negative, A0..BF the edges of int, C0.. four bytes follow.
seed fuzz_bytereader get-until-both-ends 00 03 41 3B 42 09 3B 0D 01 09 3B 08
seed fuzz_bytereader numbers-both-orders 01 08 01 02 03 04 05 06 07 08 04 03 0E 00 05 0C 04 02
seed fuzz_bytereader negative-counts 00 04 AA BB CC DD 06 80 07 82 00 81 01 9F 0A 01 0B 02 08
seed fuzz_bytereader huge-counts 01 02 11 22 01 A3 0C 00 06 C0 FF FF FF 7F 0D 01 00 A0 08

# fuzz_bytewriter: setup (bit 0 an array of its own, bit 1 growable), byte order, for a caller's
# array its length and bytes, then operations: 0..3 numbers of 1, 2, 4, 8 bytes, 4 putBytes,
# 5 putBytesTerminated, 6 allocate, 7 setByteOrder, 8 the array into itself, 9 take a copy.
# Allocate counts: below 80 as they are, 80..BF in steps of 16, C0.. past 2^31 from the cursor.
seed fuzz_bytewriter fixed-array-overflow 00 01 04 00 00 00 00 02 04 03 02 01 00 FF
seed fuzz_bytewriter own-growable-array 03 00 01 34 12 05 03 61 62 63 00
seed fuzz_bytewriter allocate-past-int 00 01 08 01 02 03 04 05 06 07 08 06 C0 06 FF 00 07 06 E0
seed fuzz_bytewriter copy-and-itself 02 01 03 78 79 7A 09 08 00 41 06 10 00 42 09 05 00 21

# fuzz_cipher: block and key size and mode (block = n % 3, key = n / 3 % 3, CBC when n / 9 is odd),
# a 32-byte key, then the data.
key=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
block=00112233445566778899AABBCCDDEEFF
seed fuzz_cipher aes128-ecb 00 "$key" "$block"
seed fuzz_cipher rijndael256-cbc 11 "$key" "$block$block$block$block"
seed fuzz_cipher rijndael192-ecb-tail 04 "$key" "$block$block$block" 0102030405
seed fuzz_cipher block128-key192-cbc 0C "$key" "$block" 99

# fuzz_remote: plan (bits 0-1: read, program, read then program, program then read; bit 2 plug
# back in between runs; bits 3-4: 2 kind word, 3 identify reply code; bit 5 flag byte; bit 6 memory
# that keeps old content; bit 7 image of another length), their values, the memory seed (2 bytes),
# then per run the pull-out report (80 + n, below 80 never) and a choice per reply:
# below 60 as sent, else 60 + 0 flip, 1 checksum, 2 frame cut, 3 short report, 4 long report,
# 5 byte put in, 6 dropped, 7 late, 8 twice, 9 stray start byte.
seed fuzz_remote read-all-well 00
seed fuzz_remote read-then-program 02 34 12 00
seed fuzz_remote read-late-chunk 00 01 00 00 "$(zeros 9)" 67
seed fuzz_remote program-wrong-checksum 01 01 00 00 "$(zeros 8)" 61 01
seed fuzz_remote program-pulled-out-then-read 07 55 AA 94 "$(zeros 30)" 80 00 00 00 68
seed fuzz_remote wrong-kind-word 10 1F 20 00 00 01 00 00
seed fuzz_remote keeps-old-content 41 00 02 10 00 00

# fuzz_configfile: bit 0 of the first byte saves an image over the file, then the file's bytes.
seed fuzz_configfile whole-image 00 "$(printf 'AB%.0s' $(seq 1022))" FF 00
seed fuzz_configfile one-byte-short 00 "$(zeros 1023)"
seed fuzz_configfile one-byte-long-saved-over 01 "$(zeros 1025)"
seed fuzz_configfile empty 01
