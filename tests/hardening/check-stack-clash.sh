#!/usr/bin/env bash
# Usage: bash tests/hardening/check-stack-clash.sh OBJDUMP PROBE
# Runs the probe, then checks that its function large_frame, whose frame spans
# sixteen pages, probes the stack as -fstack-clash-protection makes GCC do on
# x86: an OR of 0 into the word at the stack pointer after each page it moves
# the pointer down by. Read from the instructions' bytes in the disassembly:
# 48 83 0c 24 00 is orq $0x0,(%rsp), 83 0c 24 00 orl $0x0,(%esp), and
# 80 0c 24 00 orb $0x0,(%rsp) or (%esp), which GCC 16 writes.
# (hardening-check only says "unknown" for this protection.)
set -euo pipefail
objdump=$1 probe=$2

"$probe"
code=$("$objdump" -d --disassemble=large_frame "$probe")
if ! grep -q '<large_frame>:' <<<"$code"; then
    echo "FAIL: no function large_frame in $probe" >&2
    exit 1
fi
# objdump -d writes address, bytes and instruction separated by tabs.
probes=$(awk -F'\t' 'NF >= 3 { sub(/ +$/, "", $2); print $2 }' <<<"$code" |
    grep -Ecx '(48 )?83 0c 24 00|80 0c 24 00' || true)
if [ "$probes" -eq 0 ]; then
    echo "$code"
    echo "FAIL: large_frame's 64 KiB frame has no stack probe (or \$0x0 at the stack pointer):" \
        "-fstack-clash-protection did not reach the compiler" >&2
    exit 1
fi
echo "large_frame probes the stack: $probes stack probe instruction(s)"
