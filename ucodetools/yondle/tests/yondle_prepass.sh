#!/usr/bin/env bash
# The code generator's whole-program scripts call their prepass as
# `PROGRAM in.F out.F`; this puts yondle there (YONDLE_OPTIONS: more options).
# shellcheck disable=SC2086
exec "${MIPS_BIN_DIR:?}/ucodetools/yondle/yondle" "$1" ${YONDLE_OPTIONS:-} -o "$2"
