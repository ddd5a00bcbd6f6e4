# shellcheck shell=bash
# tesvarn-check's rows, run by tests/check_e2e.sh: each finding with a row
# that gives it and a near miss that does not, the usage errors, and the
# files that cannot be checked. A row states the sections of the report it
# is about, and its findings and verdict are always compared (so a row with
# no Findings section says that none stands); a row marked `whole` and a
# row whose output is no report are compared byte for byte.
#
# The fixture most rows share: RUN patches BLANK, an 80-byte image of erased
# flash at offset FFB0, so that its last byte sits at 0xFFFF, while the
# records stay below the 68HC11's vectors at FFC0-FFFF: a finding about the
# vectors then shows in the rows about them alone. Records: R1
# (S105FFB0AABBE6) puts AA BB at FFB0; R8 (S107FFB80102030437) puts 01 02 03
# 04 at FFB8. The rows about the end of the address space, or of the image,
# write at their own addresses up there (S10BFFFC0102030405060708D5 puts 01
# to 08 at FFFC, past the end).
# The verdict's words, the report's last line, before what it says: named
# once, so that rewording it changes this line and not every row.
SAFE='Safe to run tesvarn with these arguments: '
RUN='in.s19 FFB0 img.bin'
BLANK='FF*80'
R1='S105FFB0AABBE6\n'
R8='S107FFB80102030437\n'

# --- The shipped example ------------------------------------------------------
whole
c "the shipped example: tesvarn completes, no finding" \
  'in.s19 0x8000 img.bin' '<examples/patch.s19' '<examples/ecm.bin' \
  "tesvarn in.s19 0x8000 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 6 records applied (lines 2-7), 1 line passed over: 1 S0 (line 1)
Image: 32768 bytes before, 32768 after; 47 bytes written at offset 0x8000
Changed (CPU addresses, image offsets):
  0x8000-0x8002  at 0x0000-0x0002  3 bytes, 3 over bytes not 0xFF
  0x8230-0x8247  at 0x0230-0x0247  24 bytes, 24 over bytes not 0xFF
  0x8A40-0x8A51  at 0x0A40-0x0A51  18 bytes, 18 over bytes not 0xFF
  0x9C10-0x9C11  at 0x1C10-0x1C11  2 bytes, 2 over bytes not 0xFF
${SAFE}yes
" 0
c "the shipped example as JSON" \
  '--json in.s19 0x8000 img.bin' '<examples/patch.s19' '<examples/ecm.bin' \
  "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"0x8000\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":32768,\"read\":6},\"size_before\":32768,\"size_after\":32768,\"written\":47,\"free\":255,\"records\":[{\"line\":2,\"address\":32768,\"count\":3,\"position\":0},{\"line\":3,\"address\":33328,\"count\":16,\"position\":560},{\"line\":4,\"address\":33344,\"count\":8,\"position\":576},{\"line\":5,\"address\":35392,\"count\":10,\"position\":2624},{\"line\":6,\"address\":35402,\"count\":8,\"position\":2634},{\"line\":7,\"address\":39952,\"count\":2,\"position\":7184}],\"records_more\":0,\"passed_over\":[{\"line\":1,\"kind\":\"S0\"}],\"passed_over_more\":0,\"ranges\":[{\"address\":32768,\"last_address\":32770,\"position\":0,\"last_position\":2,\"bytes\":3,\"not_free\":3},{\"address\":33328,\"last_address\":33351,\"position\":560,\"last_position\":583,\"bytes\":24,\"not_free\":24},{\"address\":35392,\"last_address\":35409,\"position\":2624,\"last_position\":2641,\"bytes\":18,\"not_free\":18},{\"address\":39952,\"last_address\":39953,\"position\":7184,\"last_position\":7185,\"bytes\":2,\"not_free\":2}],\"findings\":[],\"not_checked\":[],\"undo\":null,\"sums\":[],\"exit_status\":0}
" 0

# --- The offset -----------------------------------------------------------------
c "offset-not-all-read: a character after the digits" \
  'in.s19 0xFFB0\; img.bin' "$R1" "$BLANK" "\
Findings:
  offset-not-all-read: the offset \"0xFFB0;\" is read up to \";\" (character 7), no hex digit: the offset used is 0xFFB0
${SAFE}no, 1 finding stands
" 1
c "offset-not-all-read: O for 0 in the middle, the value used named" \
  'in.s19 0xFF0O img.bin' "$R1" "$BLANK" "\
Findings:
  offset-not-all-read: the offset \"0xFF0O\" is read up to \"O\" (character 6), no hex digit: the offset used is 0x0FF0
  offset-unlikely: the image is 80 bytes: at offset 0x0FF0 its last byte sits at address 0x103F, not 0xFFFF; offset 0xFFB0 puts it there
    try: tesvarn in.s19 0xFFB0 img.bin
  image-grows: records land past the image's end (line 1 first): 80 bytes before, 61378 after
Not checked: the image grows by 61298 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 3 findings stand
" 1
c "near miss: trailing blanks are read past, no finding" \
  "in.s19 '0xFFB0 ' img.bin" "$R1" "$BLANK" "\
${SAFE}yes
" 0
c "offset-no-digit: \$FFB0 reads as 0, and the record lands far past the end" \
  "in.s19 '\$FFB0' img.bin" "$R1" "$BLANK" "\
Findings:
  offset-no-digit: the offset \"\$FFB0\" has no hex digit where one is read: it reads as 0
    try: tesvarn in.s19 0xFFB0 img.bin
  offset-unlikely: the image is 80 bytes: at offset 0x0000 its last byte sits at address 0x004F, not 0xFFFF; offset 0xFFB0 puts it there
    try: tesvarn in.s19 0xFFB0 img.bin
  image-grows: records land past the image's end (line 1 first): 80 bytes before, 65458 after
Not checked: the image grows by 65378 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 3 findings stand
" 1
c "offset-no-digit: 0x alone, though its 0 is read, not offset-not-all-read" \
  "in.s19 0x img.bin" "$R1" "$BLANK" "\
Findings:
  offset-no-digit: the offset \"0x\" has no hex digit after its 0x: it reads as 0
  offset-unlikely: the image is 80 bytes: at offset 0x0000 its last byte sits at address 0x004F, not 0xFFFF; offset 0xFFB0 puts it there
    try: tesvarn in.s19 0xFFB0 img.bin
  image-grows: records land past the image's end (line 1 first): 80 bytes before, 65458 after
Not checked: the image grows by 65378 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 3 findings stand
" 1
c "offset-no-digit: 0x and a blank before the digits" \
  "in.s19 '0x FFB0' img.bin" "$R1" "$BLANK" "\
Findings:
  offset-no-digit: the offset \"0x FFB0\" has no hex digit after its 0x: it reads as 0
  offset-unlikely: the image is 80 bytes: at offset 0x0000 its last byte sits at address 0x004F, not 0xFFFF; offset 0xFFB0 puts it there
    try: tesvarn in.s19 0xFFB0 img.bin
  image-grows: records land past the image's end (line 1 first): 80 bytes before, 65458 after
Not checked: the image grows by 65378 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 3 findings stand
" 1
c "offset-no-digit: an empty offset" \
  "in.s19 '' img.bin" "$R1" "$BLANK" "\
Findings:
  offset-no-digit: the offset is empty: it reads as 0
  offset-unlikely: the image is 80 bytes: at offset 0x0000 its last byte sits at address 0x004F, not 0xFFFF; offset 0xFFB0 puts it there
    try: tesvarn in.s19 0xFFB0 img.bin
  image-grows: records land past the image's end (line 1 first): 80 bytes before, 65458 after
Not checked: the image grows by 65378 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 3 findings stand
" 1
c "offset-unlikely: an 80-byte image at 0x8000 ends at 0x804F; 0xFFB0 is not offered, the record at 0x8000 would fail" \
  'in.s19 8000 img.bin' 'S1048000AAD1\n' "$BLANK" "\
Findings:
  offset-unlikely: the image is 80 bytes: at offset 0x8000 its last byte sits at address 0x804F, not 0xFFFF; offset 0xFFB0 puts it there
${SAFE}no, 1 finding stands
" 1
c "near miss: a 64 KiB image at offset 0" \
  'in.s19 0 img.bin' 'S1048000AAD1\n' 'FF*65536' "\
${SAFE}yes
" 0
c "--accept: a banked image at 0x8000, offset-unlikely accepted" \
  '--accept offset-unlikely in.s19 8000 img.bin' 'S1048000AAD1\n' "$BLANK" "\
Findings:
  offset-unlikely (accepted): the image is 80 bytes: at offset 0x8000 its last byte sits at address 0x804F, not 0xFFFF; offset 0xFFB0 puts it there
${SAFE}yes
" 0
c "offset-unlikely: -8000 fails on the first record; 0x8000 is offered, for tesvarn completes with it" \
  'in.s19 -8000 img.bin' '<examples/patch.s19' '<examples/ecm.bin' "\
Summary: tesvarn fails (status 1); 0 records applied, 1 line passed over: 1 S0 (line 1)
Findings:
  offset-unlikely: the image is 32768 bytes: at offset 0xFFFF8000 its last byte sits at address 0xFFFFFFFF, not 0xFFFF; offset 0x8000 puts it there
    try: tesvarn in.s19 0x8000 img.bin
${SAFE}no, it would fail
" 1

# --- What the run applied ---------------------------------------------------------
whole
c "image-grows: a record past the end, sizes before and after" \
  "$RUN" 'S10BFFFC0102030405060708D5\n' "$BLANK" "tesvarn in.s19 FFB0 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: 80 bytes before, 84 after; 8 bytes written at offset 0xFFB0
Changed (CPU addresses, image offsets):
  0xFFFC-0x10003  at 0x004C-0x0053  8 bytes, 0 over bytes not 0xFF
Findings:
  image-grows: records land past the image's end (line 1 first): 80 bytes before, 84 after
Not checked: the image grows by 4 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 1 finding stands
" 1
c "nothing-applied: an S0 header and S9 alone" \
  "$RUN" 'S00600004844521B\nS9030000FC\n' "$BLANK" "\
Summary: tesvarn completes (status 0); 0 records applied, 1 line passed over: 1 S0 (line 1)
Findings:
  nothing-applied: the run completes and no record is applied: 1 line passed over
${SAFE}no, 1 finding stands
" 1
c "nothing-applied: a count-03 record is applied, as the summary says, and writes no byte" \
  "$RUN" 'S103FFB04D\n' "$BLANK" "\
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Findings:
  nothing-applied: the run completes and no byte is written: 1 record applied without data (line 1), 0 lines passed over
${SAFE}no, 1 finding stands
" 1
c "records-not-s1: S2 records are passed over" \
  "$RUN" 'S20501FFB0AAA0\nS20501FFB1AA9F\n' "$BLANK" "\
Findings:
  nothing-applied: the run completes and no record is applied: 2 lines passed over
  records-not-s1: tesvarn applies S1 records only: 2 S2 lines passed over (line 1 first)
${SAFE}no, 2 findings stand
" 1
c "near miss: S0 and S5 lines passed over, records applied" \
  "$RUN" "S00600004844521B\n${R1}S5030001FB\n" "$BLANK" "\
Summary: tesvarn completes (status 0); 1 record applied (line 2), 2 lines passed over: 1 S0 (line 1), 1 S5 (line 3)
${SAFE}yes
" 0
c "record-passed-over: a byte-order mark before S1" \
  "$RUN" "\xef\xbb\xbf${R1}$R8" "$BLANK" "\
Findings:
  record-passed-over: 1 line passed over that would be an S1 record: line 1 (a byte-order mark before it)
${SAFE}no, 1 finding stands
" 1
c "record-passed-over: an indented record and one in lower case" \
  "$RUN" " ${R1}s107FFB80102030437\n" "$BLANK" "\
Findings:
  nothing-applied: the run completes and no record is applied: 2 lines passed over
  record-passed-over: 2 lines passed over that would be S1 records: line 1 (indented), line 2 (a lower-case s)
${SAFE}no, 2 findings stand
" 1
c "records-after-end: two files joined, the first one's S9 ends the run" \
  "$RUN" "${R1}S9030000FC\nS00600004844521B\n${R8}S9030000FC\n" "$BLANK" "\
Findings:
  records-after-end: 1 S1 line after the S9 on line 2, which ends the run, is never read: line 4
${SAFE}no, 1 finding stands
" 1
c "records-after-end: a Ctrl-Z ends the file, records after it on its line and the next" \
  "$RUN" "${R1}\x1a${R8} s107FFB80102030437\n" "$BLANK" "\
Findings:
  records-after-end: 2 S1 lines after the Ctrl-Z at byte 15 (line 2), which ends the file, are never read: lines 2, 3
${SAFE}no, 1 finding stands
" 1
c "near miss: a comment and a Ctrl-Z after the S9, no S1 line" \
  "$RUN" "${R1}S9030000FC\n; end of patch\n\x1a" "$BLANK" "\
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
${SAFE}yes
" 0
c "near miss: a comment line is passed over, no finding" \
  "$RUN" "; patch 1, for the idle loop\n$R1" "$BLANK" "\
Summary: tesvarn completes (status 0); 1 record applied (line 2), 1 line passed over: 1 text (line 1)
${SAFE}yes
" 0
c "cr-line-ends: lines ended by CR alone are one line" \
  "$RUN" 'S105FFB0AABBE6\rS107FFB80102030437\r' "$BLANK" "\
Findings:
  cr-line-ends: the S-record file's lines end in CR alone (2 CRs, 0 LFs): tesvarn reads them as one line, and applies at most its first record; S1 records joined on line 1
    try: tr '\\\\r' '\\\\n' < in.s19 | tesvarn /dev/stdin FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "near miss: CR LF line ends" \
  "$RUN" 'S105FFB0AABBE6\r\nS107FFB80102030437\r\n' "$BLANK" "\
Summary: tesvarn completes (status 0); 2 records applied (lines 1-2), 0 lines passed over
${SAFE}yes
" 0
c "cr-line-ends: one CR alone among LF line ends joins a record to the line before it" \
  "$RUN" "S00600004844521B\n\rS105FFB0AABBE6\nS105FFB0AABBE6\rS107FFB80102030437\nS9030000FC\n" "$BLANK" "\
Findings:
  cr-line-ends: a CR alone joins an S1 record to the line before it, which tesvarn reads as one line, applying at most its first record: line 3
    try: tr '\\\\r' '\\\\n' < in.s19 | tesvarn /dev/stdin FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "record-passed-over: two records on one line, the second never applied" \
  "$RUN" "S105FFB0AABBE6S107FFB80102030437\n" "$BLANK" "\
Findings:
  record-passed-over: 1 line passed over that would be an S1 record: line 1 (after the record applied on it)
${SAFE}no, 1 finding stands
" 1
c "record-passed-over: indented by a form feed, a no-break space, after two byte-order marks" \
  "$RUN" "\fS107FFB80102030437\n\xc2\xa0S107FFB80102030437\n\xef\xbb\xbf\xef\xbb\xbf${R1}" "$BLANK" "\
Findings:
  nothing-applied: the run completes and no record is applied: 3 lines passed over
  record-passed-over: 3 lines passed over that would be S1 records: line 1 (indented), line 2 (indented), line 3 (a byte-order mark before it)
${SAFE}no, 2 findings stand
" 1
c "near miss: a comment after the checksum that names S1 holds no record" \
  "$RUN" "S105FFB0AABBE6 ; S1 too\n" "$BLANK" "\
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
${SAFE}yes
" 0
c "records-after-end: after the S9, a record indented by a no-break space" \
  "$RUN" "${R1}S9030000FC\n\xc2\xa0$R8" "$BLANK" "\
Findings:
  records-after-end: 1 S1 line after the S9 on line 2, which ends the run, is never read: line 3
${SAFE}no, 1 finding stands
" 1

# --- The files' bytes ---------------------------------------------------------------
c "image-is-text: the two files swapped" \
  'img.bin FFB0 in.s19' "$R1$R8" "$BLANK" "\
Findings:
  offset-unlikely: the image is 34 bytes: at offset 0xFFB0 its last byte sits at address 0xFFD1, not 0xFFFF; offset 0xFFDE puts it there
  nothing-applied: the run completes and no record is applied: 1 line passed over
  image-is-text: the image in.s19 is S-record text: the two files may be swapped
    try: tesvarn in.s19 FFB0 img.bin
${SAFE}no, 3 findings stand
" 1
c "image-is-text accepted: the image is text on purpose, and offset-unlikely's command is back" \
  '--accept image-is-text img.bin FFB0 in.s19' "$R1$R8" "$BLANK" "\
Findings:
  offset-unlikely: the image is 34 bytes: at offset 0xFFB0 its last byte sits at address 0xFFD1, not 0xFFFF; offset 0xFFDE puts it there
    try: tesvarn img.bin 0xFFDE in.s19
  nothing-applied: the run completes and no record is applied: 1 line passed over
  image-is-text (accepted): the image in.s19 is S-record text: the two files may be swapped
    try: tesvarn in.s19 FFB0 img.bin
${SAFE}no, 2 findings stand
" 1
c "near miss: an image that begins with S1 and goes on in binary" \
  "$RUN" "$R1" '53 31 00 FF*77' "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 2 over bytes not 0xFF
${SAFE}yes
" 0
c "patch-is-binary: a NUL in the S-record file" \
  "$RUN" "\x00$R1" "$BLANK" "\
Findings:
  nothing-applied: the run completes and no record is applied: 1 line passed over
  patch-is-binary: the S-record file holds the control byte 0x00 at byte 0: it is not S-record text
${SAFE}no, 2 findings stand
" 1
c "near miss: TAB, form feed and Ctrl-Z are text" \
  "$RUN" "\t\f\n$R1\x1a" "$BLANK" "\
${SAFE}yes
" 0
c "already-applied: every byte written holds its value already" \
  "$RUN" "$R1" 'AA BB FF*78' "\
Findings:
  already-applied: every one of the 2 bytes the patch writes already holds its value: the image may be patched already
${SAFE}no, 1 finding stands
" 1
c "near miss: one byte of the two differs" \
  "$RUN" "$R1" 'AA 00 FF*78' "\
${SAFE}yes
" 0
# Two equal copies of 80 bytes: at FF60, R1 lands on the upper one.
PAIR='00 01 02 03 FF*76 00 01 02 03 FF*76'
c "stacked-copy: two equal halves, the patch in the upper one" \
  'in.s19 FF60 img.bin' "$R1" "$PAIR" "\
Findings:
  stacked-copy: the image is 2 equal copies of 80 bytes, at image offsets 0x0000, 0x0050, and the patch reaches only the one at 0x0050: --all-copies runs it in each, at offsets 0xFFB0, 0xFF60
    try: tesvarn-check --all-copies in.s19 FF60 img.bin
${SAFE}no, 1 finding stands
" 1
# The --all-copies command leaves the undo file out (the check refuses
# --undo beside --all-copies: one undo file takes back one copy), and puts
# its option before a `--` that ends the options.
c "stacked-copy with -o and --undo=: the --all-copies command offered, without the undo file" \
  '-o cp.bin --undo=cp.undo.s19 in.s19 FF60 img.bin' "$R1" "$PAIR" "\
Findings:
  stacked-copy: the image is 2 equal copies of 80 bytes, at image offsets 0x0000, 0x0050, and the patch reaches only the one at 0x0050: --all-copies runs it in each, at offsets 0xFFB0, 0xFF60
    try: tesvarn-check -o cp.bin --all-copies in.s19 FF60 img.bin
Not written: cp.bin: 1 finding stands
" 1
c "stacked-copy after --undo X and --: the --all-copies command before the --, without --undo" \
  '--undo u.s19 -- in.s19 FF60 img.bin' "$R1" "$PAIR" "\
Findings:
  stacked-copy: the image is 2 equal copies of 80 bytes, at image offsets 0x0000, 0x0050, and the patch reaches only the one at 0x0050: --all-copies runs it in each, at offsets 0xFFB0, 0xFF60
    try: tesvarn-check --all-copies -- in.s19 FF60 img.bin
${SAFE}no, 1 finding stands
" 1
# Four equal copies of 128 bytes (and two of 256): the smallest are named.
QUAD='AA 01 02 03 FF*124 AA 01 02 03 FF*124 AA 01 02 03 FF*124 AA 01 02 03 FF*124'
c "stacked-copy: the smallest equal copies, each named with the offset that patches it" \
  'in.s19 FE00 img.bin' "$R1" "$QUAD" "\
Findings:
  stacked-copy: the image is 4 equal copies of 128 bytes, at image offsets 0x0000, 0x0080, 0x0100, 0x0180, and the patch reaches only the one at 0x0180: --all-copies runs it in each, at offsets 0xFF80, 0xFF00, 0xFE80, 0xFE00
    try: tesvarn-check --all-copies in.s19 FE00 img.bin
${SAFE}no, 1 finding stands
" 1
c "--all-copies: the patch in each copy, stacked-copy resolved, no file written" \
  '--all-copies in.s19 FE00 img.bin' "$R1" "$QUAD" "\
Copies: the patch written into each of the 4 copies of 128 bytes, at offsets 0xFF80, 0xFF00, 0xFE80, 0xFE00 (--all-copies)
Findings:
  stacked-copy (resolved): the image is 4 equal copies of 128 bytes, at image offsets 0x0000, 0x0080, 0x0100, 0x0180, and the patch reaches only the one at 0x0180: --all-copies runs it in each, at offsets 0xFF80, 0xFF00, 0xFE80, 0xFE00
${SAFE}yes
" 0
c "offset-unlikely on an image of copies: the --all-copies command, no run of one copy" \
  'in.s19 FF58 img.bin' "$R1" "$PAIR" "\
Findings:
  offset-unlikely: the image is 160 bytes: at offset 0xFF58 its last byte sits at address 0xFFF7, not 0xFFFF; offset 0xFF60 puts it there; the image is equal copies, and the offset may name any of them
    try: tesvarn-check --all-copies in.s19 FF58 img.bin
  stacked-copy: the image is 2 equal copies of 80 bytes, at image offsets 0x0000, 0x0050, and the patch reaches only the one at 0x0050: --all-copies runs it in each, at offsets 0xFFA8, 0xFF58
    try: tesvarn-check --all-copies in.s19 FF58 img.bin
${SAFE}no, 2 findings stand
" 1
c "--all-copies: offset-unlikely resolved, the offset naming a copy" \
  '--all-copies in.s19 FF58 img.bin' "$R1" "$PAIR" "\
Copies: the patch written into each of the 2 copies of 80 bytes, at offsets 0xFFA8, 0xFF58 (--all-copies)
Findings:
  offset-unlikely (resolved): the image is 160 bytes: at offset 0xFF58 its last byte sits at address 0xFFF7, not 0xFFFF; offset 0xFF60 puts it there; the image is equal copies, and the offset may name any of them
  stacked-copy (resolved): the image is 2 equal copies of 80 bytes, at image offsets 0x0000, 0x0050, and the patch reaches only the one at 0x0050: --all-copies runs it in each, at offsets 0xFFA8, 0xFF58
${SAFE}yes
" 0
c "--all-copies --sum: each copy's layout summed at its own offset" \
  "--all-copies --sum sum=FFB0-FFBD,at=FFBE in.s19 FF00 img.bin" "$R1" 'FF*62 0D F2 FF*64 FF*62 0D F2 FF*64' "\
Copies: the patch written into each of the 2 copies of 128 bytes, at offsets 0xFF80, 0xFF00 (--all-copies)
Sum sum=FFB0-FFBD,at=FFBE in the copy at image offset 0x0000:
  before: Stored 0x0DF2 at 0xFFBE (image offset 0x003E), computed 0x0DF2: the sum is right.
  after:  Stored 0x0DF2 at 0xFFBE (image offset 0x003E), computed 0x0D59: the sum is wrong.
Sum sum=FFB0-FFBD,at=FFBE in the copy at image offset 0x0080:
  before: Stored 0x0DF2 at 0xFFBE (image offset 0x00BE), computed 0x0DF2: the sum is right.
  after:  Stored 0x0DF2 at 0xFFBE (image offset 0x00BE), computed 0x0D59: the sum is wrong.
Findings:
  stacked-copy (resolved): the image is 2 equal copies of 128 bytes, at image offsets 0x0000, 0x0080, and the patch reaches only the one at 0x0080: --all-copies runs it in each, at offsets 0xFF80, 0xFF00
  sum-wrong: sum=FFB0-FFBD,at=FFBE in the copy at image offset 0x0000: the patch leaves the sum wrong: the word at 0xFFBE stays 0x0DF2, computed 0x0D59 after the patch (right before it); once tesvarn has run, tesvarn-sum --fix writes the word, and tesvarn-check -o FILE writes the image with the word fixed
    try: tesvarn-sum --fix sum=FFB0-FFBD,at=FFBE 0xFF80 img.bin
  sum-wrong: sum=FFB0-FFBD,at=FFBE in the copy at image offset 0x0080: the patch leaves the sum wrong: the word at 0xFFBE stays 0x0DF2, computed 0x0D59 after the patch (right before it); once tesvarn has run, tesvarn-sum --fix writes the word, and tesvarn-check -o FILE writes the image with the word fixed
    try: tesvarn-sum --fix sum=FFB0-FFBD,at=FFBE 0xFF00 img.bin
${SAFE}no, 2 findings stand
" 1
c "near miss: two halves that differ" \
  'in.s19 FF60 img.bin' "$R1" '00 01 02 03 FF*76 00 01 02 04 FF*76' "\
${SAFE}yes
" 0
c "near miss: an all-FF image is one byte repeated, no copy" \
  'in.s19 FF60 img.bin' "$R1" 'FF*160' "\
${SAFE}yes
" 0
c "stacked-copy: each half 4 KiB of FF then zeros is not one byte repeated, block by block" \
  'in.s19 0x8000 img.bin' '<examples/patch.s19' 'FF*4096 00*28672 FF*4096 00*28672' "\
Findings:
  offset-unlikely: the image is 65536 bytes: at offset 0x8000 its last byte sits at address 0x17FFF, not 0xFFFF; offset 0x0000 puts it there; the image is equal copies, and the offset may name any of them
    try: tesvarn-check --all-copies in.s19 0x8000 img.bin
  stacked-copy: the image is 2 equal copies of 32768 bytes, at image offsets 0x0000, 0x8000, and the patch reaches only the one at 0x0000: --all-copies runs it in each, at offsets 0x8000, 0x0000
    try: tesvarn-check --all-copies in.s19 0x8000 img.bin
${SAFE}no, 2 findings stand
" 1
c "stacked-copy: two equal halves of 64 KiB, the largest image it reads" \
  'in.s19 FFA0 img.bin' "$R1" '00 01 02 03 FF*65532 00 01 02 03 FF*65532' "\
Image: 131072 bytes before, 131072 after; 2 bytes written at offset 0xFFA0
Findings:
  stacked-copy: the image is 2 equal copies of 65536 bytes, at image offsets 0x0000, 0x10000, and the patch reaches only the one at 0x0000: --all-copies runs it in each, at offsets 0xFFA0, -0x0060
    try: tesvarn-check --all-copies in.s19 FFA0 img.bin
${SAFE}no, 1 finding stands
" 1
c "near miss: two equal halves of an image past 128 KiB are not read through" \
  'in.s19 FFA0 img.bin' "$R1" '00 01 02 03 FF*65533 00 01 02 03 FF*65533' "\
Image: 131074 bytes before, 131074 after; 2 bytes written at offset 0xFFA0
${SAFE}yes
" 0

# --- Options --------------------------------------------------------------------------
c "protected: a record into the range, the one before it not named" \
  "--protect FFB8-FFBF $RUN" "$R1$R8" "$BLANK" "\
Findings:
  protected: 1 record writes into the protected range 0xFFB8-0xFFBF: line 2 (0xFFB8-0xFFBB)
${SAFE}no, 1 finding stands
" 1
c "near miss: a protected range the records do not reach" \
  "--protect 0xFFC0-0xFFEF $RUN" "$R1$R8" "$BLANK" "\
${SAFE}yes
" 0
c "overwrites-used: --free FF over an image of zeros" \
  "--free FF $RUN" "$R1$R8" '00*80' "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 2 over bytes not 0xFF
  0xFFB8-0xFFBB  at 0x0008-0x000B  4 bytes, 4 over bytes not 0xFF
Findings:
  overwrites-used: 6 bytes written over bytes that were not 0xFF: 0xFFB0-0xFFB1, 0xFFB8-0xFFBB
${SAFE}no, 1 finding stands
" 1
c "near miss: --free 00 over zeros" \
  "--free 00 $RUN" "$R1$R8" '00*80' "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 0 over bytes not 0x00
  0xFFB8-0xFFBB  at 0x0008-0x000B  4 bytes, 0 over bytes not 0x00
${SAFE}yes
" 0
# Bytes in use among free ones: FFB1 under R1, FFB8 and FFBA-FFBB under R8.
USED='FF AA FF*6 00 FF 00 00 FF*68'
c "overwrites-used names the bytes that were in use, not the ranges written" \
  "--free FF $RUN" "$R1$R8" "$USED" "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 1 over bytes not 0xFF
  0xFFB8-0xFFBB  at 0x0008-0x000B  4 bytes, 3 over bytes not 0xFF
Findings:
  overwrites-used: 4 bytes written over bytes that were not 0xFF: 0xFFB1, 0xFFB8, 0xFFBA-0xFFBB
${SAFE}no, 1 finding stands
" 1
c "--accept overwrites-used@A-B: the hook site accepted, the overlap elsewhere still stands" \
  "--free FF --accept overwrites-used@FFB0-FFB1 $RUN" "$R1$R8" "$USED" "\
Findings:
  overwrites-used: 3 bytes written over bytes that were not 0xFF: 0xFFB8, 0xFFBA-0xFFBB; 1 more at accepted addresses
${SAFE}no, 1 finding stands
" 1
c "--accept overwrites-used@A-B over every byte in use: accepted, and the verdict yes" \
  "--free FF --accept overwrites-used@FFB1-FFB1 --accept overwrites-used@FFB8-FFBB $RUN" "$R1$R8" "$USED" "\
Findings:
  overwrites-used (accepted): 4 bytes written over bytes that were not 0xFF: 0xFFB1, 0xFFB8, 0xFFBA-0xFFBB
${SAFE}yes
" 0
c "--accept overwrites-used@A-B one byte short of the bytes in use: it stands" \
  "--free FF --accept overwrites-used@FFB0-FFBA $RUN" "$R1$R8" "$USED" "\
Findings:
  overwrites-used: 1 byte written over bytes that were not 0xFF: 0xFFBB; 3 more at accepted addresses
${SAFE}no, 1 finding stands
" 1
c "--accept protected@A-B: the record inside accepted, the other stands" \
  "--protect FFB0-FFBF --accept protected@FFB8-FFBB $RUN" "$R1$R8" "$BLANK" "\
Findings:
  protected: 1 record writes into the protected range 0xFFB0-0xFFBF: line 1 (0xFFB0-0xFFB1); 1 more at accepted addresses
${SAFE}no, 1 finding stands
" 1
c "--accept protected@A-B over part of a record's bytes: the record stands" \
  "--protect FFB0-FFBF --accept protected@FFB0-FFB1 --accept protected@FFB8-FFBA $RUN" "$R1$R8" "$BLANK" "\
Findings:
  protected: 1 record writes into the protected range 0xFFB0-0xFFBF: line 2 (0xFFB8-0xFFBB); 1 more at accepted addresses
${SAFE}no, 1 finding stands
" 1
c "--accept protected@A-B over the record's bytes in the range, not beyond it: accepted" \
  "--protect FFB9-FFBF --accept protected@FFB9-FFBB $RUN" "$R1$R8" "$BLANK" "\
Findings:
  protected (accepted): 1 record writes into the protected range 0xFFB9-0xFFBF: line 2 (0xFFB8-0xFFBB)
${SAFE}yes
" 0
before 'hex "00 BB FF*6 01 02 03 05 FF*68" >want.bin'
c "--accept expect-differs@A-B: the byte accepted left out, the other stands" \
  "--expect want.bin --accept expect-differs@FFBB-FFBB $RUN" "$R1$R8" "$BLANK" "\
Findings:
  expect-differs: the result differs from want.bin in 1 byte, 1 range (CPU addresses, image offsets); 1 more at accepted addresses
    0xFFB0-0xFFB0  at 0x0000-0x0000  1 byte
      expect: 00
      result: AA
${SAFE}no, 1 finding stands
" 1
before 'hex "00 BB FF*6 01 02 03 05 FF*68" >want.bin'
c "--accept expect-differs@A-B over every differing byte: accepted" \
  "--expect want.bin --accept expect-differs@FFB0-FFFF $RUN" "$R1$R8" "$BLANK" "\
Findings:
  expect-differs (accepted): the result differs from want.bin in 2 bytes, 2 ranges (CPU addresses, image offsets)
    0xFFB0-0xFFB0  at 0x0000-0x0000  1 byte
      expect: 00
      result: AA
    0xFFBB-0xFFBB  at 0x000B-0x000B  1 byte
      expect: 05
      result: 04
${SAFE}yes
" 0
before 'hex "AA BB FF*6 01 02 03 05 FF*69" >want.bin'
c "--accept expect-differs@A-B: a size that differs is no range, and stands" \
  "--expect want.bin --accept expect-differs@FFB0-FFFF $RUN" "$R1$R8" "$BLANK" "\
Findings:
  expect-differs: the result differs from want.bin in 1 byte at accepted addresses; it is 81 bytes, the result 80
    Only want.bin holds 0x10000-0x10000, image offsets 0x0050-0x0050: 1 byte, 0.00 KiB.
${SAFE}no, 1 finding stands
" 1
before 'hex "AA BB FF*6 01 02 03 05 FF*68" >want.bin'
c "expect-differs: a bit flipped in the chip read back, both bytes shown" \
  "--expect want.bin $RUN" "$R1$R8" "$BLANK" "\
Findings:
  expect-differs: the result differs from want.bin in 1 byte, 1 range (CPU addresses, image offsets)
    0xFFBB-0xFFBB  at 0x000B-0x000B  1 byte
      expect: 05
      result: 04
${SAFE}no, 1 finding stands
" 1
before 'hex "AA BB FF*6 01 02 03 04 FF*68" >want.bin'
c "near miss: the result equals the chip read back" \
  "--expect want.bin $RUN" "$R1$R8" "$BLANK" "\
${SAFE}yes
" 0
c "--expect /dev/zero: a device without end is read one byte past the result, no further" \
  "--expect /dev/zero $RUN" "$R1$R8" "$BLANK" "\
Findings:
  expect-differs: the result differs from /dev/zero in 80 bytes, 1 range (CPU addresses, image offsets); it holds more than the result's 80 bytes
    0xFFB0-0xFFFF  at 0x0000-0x004F  80 bytes
      expect: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ...
      result: AA BB FF FF FF FF FF FF 01 02 03 04 FF FF FF FF ...
${SAFE}no, 1 finding stands
" 1
before 'hex "AA BB FF*6 01 02 03 04 FF*68 00*24" >want.bin'
c "expect-differs: a longer file's whole size named, though one byte past the result is read" \
  "--expect want.bin $RUN" "$R1$R8" "$BLANK" "\
Findings:
  expect-differs: the result differs from want.bin: it is 104 bytes, the result 80
    Only want.bin holds 0x10000-0x10017, image offsets 0x0050-0x0067: 24 bytes, 0.02 KiB.
${SAFE}no, 1 finding stands
" 1
before 'hex "FF*80" >want.bin'
c "expect-differs: ranges read back unprogrammed, FF where the patch's bytes were meant" \
  "--expect want.bin $RUN" "$R1$R8" "$BLANK" "\
Findings:
  expect-differs: the result differs from want.bin in 6 bytes, 2 ranges (CPU addresses, image offsets)
    0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes
      expect: FF FF
      result: AA BB
    0xFFB8-0xFFBB  at 0x0008-0x000B  4 bytes
      expect: FF FF FF FF
      result: 01 02 03 04
${SAFE}no, 1 finding stands
" 1
# The read ends inside the second range: its bytes read are a range that
# differs, and the rest of it is the range the read misses.
before 'hex "FF*10" >want.bin'
c "expect-differs: a short read names the range it misses, a range cut at its end" \
  "--expect want.bin $RUN" "$R1$R8" "$BLANK" "\
Findings:
  expect-differs: the result differs from want.bin in 4 bytes, 2 ranges (CPU addresses, image offsets); it is 10 bytes, the result 80
    0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes
      expect: FF FF
      result: AA BB
    0xFFB8-0xFFB9  at 0x0008-0x0009  2 bytes
      expect: FF FF
      result: 01 02
    Only the result holds 0xFFBA-0xFFFF, image offsets 0x000A-0x004F: 70 bytes, 0.06 KiB.
${SAFE}no, 1 finding stands
" 1
# A record of 20 bytes at FF80, in an image of 128 bytes that ends at
# 0xFFFF: more than the 16 bytes below the vectors that BLANK leaves.
before 'hex "FF*128" >want.bin'
c "expect-differs: a range of 20 bytes shows its first 16 of each side, and more" \
  "--expect want.bin in.s19 FF80 img.bin" 'S117FF80101112131415161718191A1B1C1D1E1F202122236B\n' 'FF*128' "\
Findings:
  expect-differs: the result differs from want.bin in 20 bytes, 1 range (CPU addresses, image offsets)
    0xFF80-0xFF93  at 0x0000-0x0013  20 bytes
      expect: FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF ...
      result: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F ...
${SAFE}no, 1 finding stands
" 1
before 'hex "FF*22 00 FF*104 EE 77 88" >want.bin'
c "expect-differs as JSON: every byte of each range, the sizes, the range only the file holds" \
  "--json --expect want.bin in.s19 FF80 img.bin" 'S117FF80101112131415161718191A1B1C1D1E1F202122236B\n' 'FF*128' "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"FF80\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":65408,\"read\":4},\"size_before\":128,\"size_after\":128,\"written\":20,\"free\":255,\"records\":[{\"line\":1,\"address\":65408,\"count\":20,\"position\":0}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":65408,\"last_address\":65427,\"position\":0,\"last_position\":19,\"bytes\":20,\"not_free\":0}],\"findings\":[{\"id\":\"expect-differs\",\"message\":\"the result differs from want.bin in 22 bytes, 3 ranges (CPU addresses, image offsets); it is 130 bytes, the result 128\\\\n    0xFF80-0xFF93  at 0x0000-0x0013  20 bytes\\\\n      expect: FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF ...\\\\n      result: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F ...\\\\n    0xFF96-0xFF96  at 0x0016-0x0016  1 byte\\\\n      expect: 00\\\\n      result: FF\\\\n    0xFFFF-0xFFFF  at 0x007F-0x007F  1 byte\\\\n      expect: EE\\\\n      result: FF\\\\n    Only want.bin holds 0x10000-0x10001, image offsets 0x0080-0x0081: 2 bytes, 0.00 KiB.\",\"accepted\":false,\"differences\":{\"expect\":{\"name\":\"want.bin\",\"size\":130},\"result_size\":128,\"ranges\":[{\"first\":65408,\"last\":65427,\"offset\":0,\"count\":20,\"expect\":\"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\",\"result\":\"101112131415161718191A1B1C1D1E1F20212223\",\"cut\":false},{\"first\":65430,\"last\":65430,\"offset\":22,\"count\":1,\"expect\":\"00\",\"result\":\"FF\",\"cut\":false},{\"first\":65535,\"last\":65535,\"offset\":127,\"count\":1,\"expect\":\"EE\",\"result\":\"FF\",\"cut\":false}],\"ranges_count\":3,\"ranges_more\":0,\"bytes\":22,\"accepted_bytes\":0,\"only\":{\"in\":\"expect\",\"first\":65536,\"last\":65537,\"offset\":128,\"count\":2}}}],\"not_checked\":[],\"undo\":null,\"sums\":[],\"exit_status\":1}
" 1
# The writer is started apart from the FIFO's making (a list ended by & runs
# whole in the background), and bounded, so that it never outlives the row.
before 'hex "AA BB FF*6 01 02 03 04 FF*68" >want.bin; mkfifo want.fifo
  { sleep 0.3; timeout 60 sh -c "cat want.bin >want.fifo"; } </dev/null >/dev/null 2>&1 &'
c "--expect on a FIFO whose writer comes late: waited for, read whole, no size made up" \
  "--expect want.fifo $RUN" "$R1$R8" "$BLANK" "\
${SAFE}yes
" 0
# The writer comes once the check has said on standard error that it waits
# for one: a check that waits silently is never given its file, and the
# row's guard ends it.
before 'hex "AA BB FF*6 01 02 03 04 FF*68" >want.bin; mkfifo want.fifo
  { timeout 60 sh -c "until grep -qx \"tesvarn-check: --expect want.fifo: a FIFO, waiting for its writer\" said.err; do sleep 0.05; done; cat want.bin >want.fifo"; } </dev/null >/dev/null 2>&1 &'
streams '2>said.err'
c "--expect on a FIFO with no writer: the wait is said on standard error" \
  "--expect want.fifo $RUN" "$R1$R8" "$BLANK" "\
${SAFE}yes
" 0
whole
c "--undo: the undo file is written and named" \
  "--undo undo.s19 $RUN" "$R1$R8" "$BLANK" "tesvarn in.s19 FFB0 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 2 records applied (lines 1-2), 0 lines passed over
Image: 80 bytes before, 80 after; 6 bytes written at offset 0xFFB0
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 0 over bytes not 0xFF
  0xFFB8-0xFFBB  at 0x0008-0x000B  4 bytes, 0 over bytes not 0xFF
Undo: undo.s19, 2 records, with the same offset
${SAFE}yes
" 0

c "-o as JSON: resolved beside accepted, the -o command first in commands, the file not written" \
  '--json -o n.bin in.s19 0xFF60 img.bin' "$R1" "$BLANK" "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"0xFF60\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":65376,\"read\":6},\"size_before\":80,\"size_after\":82,\"written\":2,\"free\":255,\"records\":[{\"line\":1,\"address\":65456,\"count\":2,\"position\":80}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":65456,\"last_address\":65457,\"position\":80,\"last_position\":81,\"bytes\":2,\"not_free\":0}],\"findings\":[{\"id\":\"offset-unlikely\",\"message\":\"the image is 80 bytes: at offset 0xFF60 its last byte sits at address 0xFFAF, not 0xFFFF; offset 0xFFB0 puts it there\",\"accepted\":false,\"resolved\":false,\"command\":\"tesvarn-check -o n.bin in.s19 0xFFB0 img.bin\",\"commands\":[\"tesvarn-check -o n.bin in.s19 0xFFB0 img.bin\",\"tesvarn in.s19 0xFFB0 img.bin\"],\"whole_command\":\"tesvarn-check -o n.bin in.s19 0xFFB0 img.bin\",\"offset\":\"0xFFB0\"},{\"id\":\"image-grows\",\"message\":\"records land past the image's end (line 1 first): 80 bytes before, 82 after\",\"accepted\":false,\"resolved\":false,\"commands\":[]}],\"not_checked\":[\"the image grows by 2 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen\"],\"undo\":null,\"sums\":[],\"output_file\":{\"file\":\"n.bin\",\"written\":false,\"size\":null,\"why_not\":\"2 findings stand\",\"sums_fixed\":[]},\"exit_status\":1}
" 1

# With -o, whole_command: the one command that does the whole job into the
# -o file, which the try-runner runs (tests/check_e2e.sh).
c "whole_command: stacked-copy's --all-copies command, without --undo, does the job" \
  '--json -o cp.bin --undo cp.undo.s19 in.s19 FF60 img.bin' "$R1" "$PAIR" "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"FF60\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":65376,\"read\":4},\"size_before\":160,\"size_after\":160,\"written\":2,\"free\":255,\"records\":[{\"line\":1,\"address\":65456,\"count\":2,\"position\":80}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":65456,\"last_address\":65457,\"position\":80,\"last_position\":81,\"bytes\":2,\"not_free\":2}],\"findings\":[{\"id\":\"stacked-copy\",\"message\":\"the image is 2 equal copies of 80 bytes, at image offsets 0x0000, 0x0050, and the patch reaches only the one at 0x0050: --all-copies runs it in each, at offsets 0xFFB0, 0xFF60\",\"accepted\":false,\"resolved\":false,\"command\":\"tesvarn-check -o cp.bin --all-copies in.s19 FF60 img.bin\",\"commands\":[\"tesvarn-check -o cp.bin --all-copies in.s19 FF60 img.bin\"],\"whole_command\":\"tesvarn-check -o cp.bin --all-copies in.s19 FF60 img.bin\",\"copies\":2}],\"not_checked\":[],\"undo\":null,\"sums\":[],\"output_file\":{\"file\":\"cp.bin\",\"written\":false,\"size\":null,\"why_not\":\"1 finding stands\",\"sums_fixed\":[]},\"exit_status\":1}
" 1
c "whole_command: cr-line-ends' pipeline into tesvarn-check -o" \
  '--json -o n.bin in.s19 FFB0 img.bin' 'S105FFB0AABBE6\rS107FFB80102030437\r' "$BLANK" "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"FFB0\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":65456,\"read\":4},\"size_before\":80,\"size_after\":80,\"written\":2,\"free\":255,\"records\":[{\"line\":1,\"address\":65456,\"count\":2,\"position\":0}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":65456,\"last_address\":65457,\"position\":0,\"last_position\":1,\"bytes\":2,\"not_free\":0}],\"findings\":[{\"id\":\"cr-line-ends\",\"message\":\"the S-record file's lines end in CR alone (2 CRs, 0 LFs): tesvarn reads them as one line, and applies at most its first record; S1 records joined on line 1\",\"accepted\":false,\"resolved\":false,\"command\":\"tr '\\\\\\\\r' '\\\\\\\\n' < in.s19 | tesvarn /dev/stdin FFB0 img.bin\",\"commands\":[\"tr '\\\\\\\\r' '\\\\\\\\n' < in.s19 | tesvarn /dev/stdin FFB0 img.bin\"],\"whole_command\":\"tr '\\\\\\\\r' '\\\\\\\\n' < in.s19 | tesvarn-check -o n.bin /dev/stdin FFB0 img.bin\"}],\"not_checked\":[],\"undo\":null,\"sums\":[],\"output_file\":{\"file\":\"n.bin\",\"written\":false,\"size\":null,\"why_not\":\"1 finding stands\",\"sums_fixed\":[]},\"exit_status\":1}
" 1
c "whole_command: none for tesvarn-sum --fix, which -o does itself, nor for a finding without a command" \
  '--json -o n.bin --free 00 --sum sum=FFB0-FFBD,at=FFBE in.s19 FFB0 img.bin' "$R1" 'FF*14 0D F2 FF*64' "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"FFB0\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":65456,\"read\":4},\"size_before\":80,\"size_after\":80,\"written\":2,\"free\":0,\"records\":[{\"line\":1,\"address\":65456,\"count\":2,\"position\":0}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":65456,\"last_address\":65457,\"position\":0,\"last_position\":1,\"bytes\":2,\"not_free\":2}],\"findings\":[{\"id\":\"overwrites-used\",\"message\":\"2 bytes written over bytes that were not 0x00: 0xFFB0-0xFFB1\",\"accepted\":false,\"resolved\":false,\"commands\":[]},{\"id\":\"sum-wrong\",\"message\":\"sum=FFB0-FFBD,at=FFBE: the patch leaves the sum wrong: the word at 0xFFBE stays 0x0DF2, computed 0x0D59 after the patch (right before it); once tesvarn has run, tesvarn-sum --fix writes the word, and tesvarn-check -o FILE writes the image with the word fixed\",\"accepted\":false,\"resolved\":true,\"command\":\"tesvarn-sum --fix sum=FFB0-FFBD,at=FFBE FFB0 img.bin\",\"commands\":[\"tesvarn-sum --fix sum=FFB0-FFBD,at=FFBE FFB0 img.bin\"]}],\"not_checked\":[],\"undo\":null,\"sums\":[{\"layout\":\"sum=FFB0-FFBD,at=FFBE\",\"before\":{\"layout\":\"sum=FFB0-FFBD,at=FFBE\",\"offset\":65456,\"at\":65470,\"position\":14,\"sum\":3570,\"stored\":3570,\"computed\":3570,\"agree\":true},\"after\":{\"layout\":\"sum=FFB0-FFBD,at=FFBE\",\"offset\":65456,\"at\":65470,\"position\":14,\"sum\":3417,\"stored\":3570,\"computed\":3417,\"agree\":false}}],\"output_file\":{\"file\":\"n.bin\",\"written\":false,\"size\":null,\"why_not\":\"1 finding stands\",\"sums_fixed\":[{\"layout\":\"sum=FFB0-FFBD,at=FFBE\",\"word\":3417}]},\"exit_status\":1}
" 1

# A chip read as the image: 2, 4, 8 ... blocks of the 0x10000 - OFFSET
# bytes that the ECM reads. offset-unlikely's JSON names the block the ECM
# reads, at the chip's top end, as tesvarn-chip --extract takes it; the text
# report is as for any image.
before "{ hex FF*32768; cat '$ROOT/examples/ecm.bin'; } >img.bin"
c "offset-unlikely on a 64 KiB chip read at 0x8000: extract names block 1 of 32K" \
  '--json in.s19 0x8000 img.bin' 'S1058000AABB15\n' - "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"0x8000\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":32768,\"read\":6},\"size_before\":65536,\"size_after\":65536,\"written\":2,\"free\":255,\"records\":[{\"line\":1,\"address\":32768,\"count\":2,\"position\":0}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":32768,\"last_address\":32769,\"position\":0,\"last_position\":1,\"bytes\":2,\"not_free\":0}],\"findings\":[{\"id\":\"offset-unlikely\",\"message\":\"the image is 65536 bytes: at offset 0x8000 its last byte sits at address 0x17FFF, not 0xFFFF; offset 0x0000 puts it there\",\"accepted\":false,\"command\":\"tesvarn in.s19 0x0000 img.bin\",\"offset\":\"0x0000\",\"extract\":{\"size\":\"32K\",\"block\":1,\"bytes\":32768}}],\"not_checked\":[],\"undo\":null,\"sums\":[],\"exit_status\":1}
" 1
before "hex FF*49152 >img.bin; head -c 16384 '$ROOT/examples/ecm.bin' >>img.bin"
c "offset-unlikely on a 64 KiB chip read at 0xC000: extract names block 3 of 16K" \
  '--json in.s19 0xC000 img.bin' 'S105C000AABBD5\n' - "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"0xC000\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":49152,\"read\":6},\"size_before\":65536,\"size_after\":65536,\"written\":2,\"free\":255,\"records\":[{\"line\":1,\"address\":49152,\"count\":2,\"position\":0}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":49152,\"last_address\":49153,\"position\":0,\"last_position\":1,\"bytes\":2,\"not_free\":0}],\"findings\":[{\"id\":\"offset-unlikely\",\"message\":\"the image is 65536 bytes: at offset 0xC000 its last byte sits at address 0x1BFFF, not 0xFFFF; offset 0x0000 puts it there\",\"accepted\":false,\"command\":\"tesvarn in.s19 0x0000 img.bin\",\"offset\":\"0x0000\",\"extract\":{\"size\":\"16K\",\"block\":3,\"bytes\":16384}}],\"not_checked\":[],\"undo\":null,\"sums\":[],\"exit_status\":1}
" 1
c "near miss: 40 KiB at 0x8000 is no whole number of blocks, offset-unlikely without extract" \
  '--json in.s19 0x8000 img.bin' 'S1058000AABB15\n' 'FF*40960' "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"0x8000\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":32768,\"read\":6},\"size_before\":40960,\"size_after\":40960,\"written\":2,\"free\":255,\"records\":[{\"line\":1,\"address\":32768,\"count\":2,\"position\":0}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":32768,\"last_address\":32769,\"position\":0,\"last_position\":1,\"bytes\":2,\"not_free\":0}],\"findings\":[{\"id\":\"offset-unlikely\",\"message\":\"the image is 40960 bytes: at offset 0x8000 its last byte sits at address 0x11FFF, not 0xFFFF; offset 0x6000 puts it there\",\"accepted\":false,\"command\":\"tesvarn in.s19 0x6000 img.bin\",\"offset\":\"0x6000\"}],\"not_checked\":[],\"undo\":null,\"sums\":[],\"exit_status\":1}
" 1
c "near miss: 64 KiB at 0x9000, a block of 28 KiB is no chip's, offset-unlikely without extract" \
  '--json in.s19 0x9000 img.bin' 'S1059000AABB05\n' 'FF*65536' "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"0x9000\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":36864,\"read\":6},\"size_before\":65536,\"size_after\":65536,\"written\":2,\"free\":255,\"records\":[{\"line\":1,\"address\":36864,\"count\":2,\"position\":0}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":36864,\"last_address\":36865,\"position\":0,\"last_position\":1,\"bytes\":2,\"not_free\":0}],\"findings\":[{\"id\":\"offset-unlikely\",\"message\":\"the image is 65536 bytes: at offset 0x9000 its last byte sits at address 0x18FFF, not 0xFFFF; offset 0x0000 puts it there\",\"accepted\":false,\"command\":\"tesvarn in.s19 0x0000 img.bin\",\"offset\":\"0x0000\"}],\"not_checked\":[],\"undo\":null,\"sums\":[],\"exit_status\":1}
" 1
before "{ hex FF*32768; cat '$ROOT/examples/ecm.bin'; } >img.bin"
c "offset-unlikely on a chip read, in text: the report as for any image" \
  'in.s19 0x8000 img.bin' 'S1058000AABB15\n' - "tesvarn in.s19 0x8000 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: 65536 bytes before, 65536 after; 2 bytes written at offset 0x8000
Changed (CPU addresses, image offsets):
  0x8000-0x8001  at 0x0000-0x0001  2 bytes, 0 over bytes not 0xFF
Findings:
  offset-unlikely: the image is 65536 bytes: at offset 0x8000 its last byte sits at address 0x17FFF, not 0xFFFF; offset 0x0000 puts it there
    try: tesvarn in.s19 0x0000 img.bin
${SAFE}no, 1 finding stands
" 1
# Larger than the CPU's 64 KiB: no offset puts the end at FFFF. A 27C010
# read of a 32 KiB ECM patched at 0x8000 would take the patch into block
# 0, which the ECM never reads; said only of a chip read.
before "{ hex FF*98304; cat '$ROOT/examples/ecm.bin'; } >img.bin"
c "offset-unlikely on a 128 KiB chip read at 0x8000: block 3 of 4, tesvarn-chip --extract named" \
  'in.s19 0x8000 img.bin' 'S1058000AABB15\n' - "tesvarn in.s19 0x8000 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: 131072 bytes before, 131072 after; 2 bytes written at offset 0x8000
Changed (CPU addresses, image offsets):
  0x8000-0x8001  at 0x0000-0x0001  2 bytes, 0 over bytes not 0xFF
Findings:
  offset-unlikely: the image is 131072 bytes: at offset 0x8000 its last byte sits at address 0x27FFF, not 0xFFFF, and no offset puts it there: it is 4 blocks of 32768 bytes, as a read of a larger chip is, and the ECM reads the last, which tesvarn-chip --extract 32K takes out
${SAFE}no, 1 finding stands
" 1
before "{ hex FF*98304; cat '$ROOT/examples/ecm.bin'; } >img.bin"
c "offset-unlikely on a 128 KiB chip read at 0x8000, in JSON: extract names block 3" \
  '--json in.s19 0x8000 img.bin' 'S1058000AABB15\n' - "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"0x8000\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":32768,\"read\":6},\"size_before\":131072,\"size_after\":131072,\"written\":2,\"free\":255,\"records\":[{\"line\":1,\"address\":32768,\"count\":2,\"position\":0}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":32768,\"last_address\":32769,\"position\":0,\"last_position\":1,\"bytes\":2,\"not_free\":0}],\"findings\":[{\"id\":\"offset-unlikely\",\"message\":\"the image is 131072 bytes: at offset 0x8000 its last byte sits at address 0x27FFF, not 0xFFFF, and no offset puts it there: it is 4 blocks of 32768 bytes, as a read of a larger chip is, and the ECM reads the last, which tesvarn-chip --extract 32K takes out\",\"accepted\":false,\"extract\":{\"size\":\"32K\",\"block\":3,\"bytes\":32768}}],\"not_checked\":[],\"undo\":null,\"sums\":[],\"exit_status\":1}
" 1
before "for i in 1 2 3 4; do cat '$ROOT/examples/ecm.bin'; done >img.bin"
c "offset-unlikely on 4 equal copies in 128 KiB: the --all-copies command" \
  'in.s19 0x8000 img.bin' 'S1058000AABB15\n' - "tesvarn in.s19 0x8000 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: 131072 bytes before, 131072 after; 2 bytes written at offset 0x8000
Changed (CPU addresses, image offsets):
  0x8000-0x8001  at 0x0000-0x0001  2 bytes, 2 over bytes not 0xFF
Findings:
  offset-unlikely: the image is 131072 bytes: at offset 0x8000 its last byte sits at address 0x27FFF, not 0xFFFF, and no offset puts it there: it is 4 blocks of 32768 bytes, as a read of a larger chip is, and the ECM reads the last, which tesvarn-chip --extract 32K takes out; the image is equal copies, and the offset may name any of them
    try: tesvarn-check --all-copies in.s19 0x8000 img.bin
  stacked-copy: the image is 4 equal copies of 32768 bytes, at image offsets 0x0000, 0x8000, 0x10000, 0x18000, and the patch reaches only the one at 0x0000: --all-copies runs it in each, at offsets 0x8000, 0x0000, -0x8000, 0xFFFF0000
    try: tesvarn-check --all-copies in.s19 0x8000 img.bin
${SAFE}no, 2 findings stand
" 1
c "no finding for 96 KiB at 0x8000: 3 blocks are no chip's" \
  'in.s19 0x8000 img.bin' 'S1058000AABB15\n' 'FF*98304' "tesvarn in.s19 0x8000 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: 98304 bytes before, 98304 after; 2 bytes written at offset 0x8000
Changed (CPU addresses, image offsets):
  0x8000-0x8001  at 0x0000-0x0001  2 bytes, 0 over bytes not 0xFF
${SAFE}yes
" 0
c "no finding for 128 KiB at 0x0000: the window is the CPU's 64 KiB" \
  'in.s19 0x0000 img.bin' 'S1058000AABB15\n' 'FF*131072' "tesvarn in.s19 0x0000 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: 131072 bytes before, 131072 after; 2 bytes written at offset 0x0000
Changed (CPU addresses, image offsets):
  0x8000-0x8001  at 0x8000-0x8001  2 bytes, 0 over bytes not 0xFF
${SAFE}yes
" 0

# --- Checksums: --sum LAYOUT ------------------------------------------------------------
# The sum of the 14 bytes FFB0-FFBD, stored at FFBE high byte first: 14 FFs
# sum to 0x0DF2; with AA BB at FFB0 (R1), to 0x0D59. S105FFBE0D59D7 writes
# that word, S105FFBE1234F7 a wrong one.
SUM=sum=FFB0-FFBD,at=FFBE
RIGHT='FF*14 0D F2 FF*64'
c "sum-wrong: the patch leaves a right sum wrong, with the command that fixes it" \
  "--sum $SUM $RUN" "$R1" "$RIGHT" "\
Sum $SUM:
  before: Stored 0x0DF2 at 0xFFBE (image offset 0x000E), computed 0x0DF2: the sum is right.
  after:  Stored 0x0DF2 at 0xFFBE (image offset 0x000E), computed 0x0D59: the sum is wrong.
Findings:
  sum-wrong: $SUM: the patch leaves the sum wrong: the word at 0xFFBE stays 0x0DF2, computed 0x0D59 after the patch (right before it); once tesvarn has run, tesvarn-sum --fix writes the word, and tesvarn-check -o FILE writes the image with the word fixed
    try: tesvarn-sum --fix $SUM FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "near miss: the patch writes the fixed word itself, the sum stays right" \
  "--sum $SUM $RUN" "${R1}S105FFBE0D59D7\n" "$RIGHT" "\
Sum $SUM:
  before: Stored 0x0DF2 at 0xFFBE (image offset 0x000E), computed 0x0DF2: the sum is right.
  after:  Stored 0x0D59 at 0xFFBE (image offset 0x000E), computed 0x0D59: the sum is right.
${SAFE}yes
" 0
c "near miss: a layout whose range the patch does not touch" \
  "--sum sum=FFB4-FFBD,at=FFBE $RUN" "$R1" 'FF*14 09 F6 FF*64' "\
Sum sum=FFB4-FFBD,at=FFBE:
  before: Stored 0x09F6 at 0xFFBE (image offset 0x000E), computed 0x09F6: the sum is right.
  after:  Stored 0x09F6 at 0xFFBE (image offset 0x000E), computed 0x09F6: the sum is right.
${SAFE}yes
" 0
c "sum-word-written: a record writes a word that is not the sum" \
  "--sum $SUM $RUN" "${R1}S105FFBE1234F7\n" "$RIGHT" "\
Sum $SUM:
  before: Stored 0x0DF2 at 0xFFBE (image offset 0x000E), computed 0x0DF2: the sum is right.
  after:  Stored 0x1234 at 0xFFBE (image offset 0x000E), computed 0x0D59: the sum is wrong.
Findings:
  sum-word-written: $SUM: line 2 writes into the word at 0xFFBE: it holds 0x1234 after the patch, computed 0x0D59
    try: tesvarn-sum --fix $SUM FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "sum-wrong-before: wrong before the patch, so no fix is offered" \
  "--sum $SUM $RUN" "$R1" "$BLANK" "\
Sum $SUM:
  before: Stored 0xFFFF at 0xFFBE (image offset 0x000E), computed 0x0DF2: the sum is wrong.
  after:  Stored 0xFFFF at 0xFFBE (image offset 0x000E), computed 0x0D59: the sum is wrong.
Findings:
  sum-wrong-before: $SUM: the sum is wrong before the patch already (stored 0xFFFF at 0xFFBE, computed 0x0DF2): the layout may not be this ECM's, or its check is turned off; after the patch it is wrong too (stored 0xFFFF, computed 0x0D59), and no fix is offered
${SAFE}no, 1 finding stands
" 1
c "sum-wrong-before: wrong before, and the patch's own word makes it right" \
  "--sum $SUM $RUN" "${R1}S105FFBE0D59D7\n" "$BLANK" "\
Sum $SUM:
  before: Stored 0xFFFF at 0xFFBE (image offset 0x000E), computed 0x0DF2: the sum is wrong.
  after:  Stored 0x0D59 at 0xFFBE (image offset 0x000E), computed 0x0D59: the sum is right.
Findings:
  sum-wrong-before: $SUM: the sum is wrong before the patch already (stored 0xFFFF at 0xFFBE, computed 0x0DF2): the layout may not be this ECM's, or its check is turned off; after the patch it is right
${SAFE}no, 1 finding stands
" 1
# tesvarn-sum --all-copies sums each copy in its window up to 0xFFFF, a
# copy being the smallest power of two that holds the layout: FF00-FFBF
# makes copies of 256 bytes, the top one FF00-FFFF. Its 190 FFs sum to
# 0xBD42, with R1 to 0xBCA9.
c "sum-wrong-before by copy: right in the other copy, so the copies differ, not the layout" \
  "--sum sum=FF00-FFBD,at=FFBE in.s19 FE00 img.bin" "$R1" 'FF*190 BD 42 FF*64 FF*190 00 00 FF*64' "\
Sum sum=FF00-FFBD,at=FFBE:
  before: Stored 0x0000 at 0xFFBE (image offset 0x01BE), computed 0xBD42: the sum is wrong.
  after:  Stored 0x0000 at 0xFFBE (image offset 0x01BE), computed 0xBCA9: the sum is wrong.
Findings:
  sum-wrong-before: sum=FF00-FFBD,at=FFBE: the sum is wrong before the patch already in this copy (stored 0x0000 at 0xFFBE, image offset 0x01BE, computed 0xBD42), and right in the copy at image offset 0x0000: the copies differ; tesvarn-sum --all-copies checks each
    try: tesvarn-sum --all-copies sum=FF00-FFBD,at=FFBE 0xFF00 img.bin
${SAFE}no, 1 finding stands
" 1
c "--accept sum-wrong-before: an ECM whose check is turned off" \
  "--accept sum-wrong-before --sum $SUM $RUN" "$R1" "$BLANK" "\
Sum $SUM:
  before: Stored 0xFFFF at 0xFFBE (image offset 0x000E), computed 0x0DF2: the sum is wrong.
  after:  Stored 0xFFFF at 0xFFBE (image offset 0x000E), computed 0x0D59: the sum is wrong.
Findings:
  sum-wrong-before (accepted): $SUM: the sum is wrong before the patch already (stored 0xFFFF at 0xFFBE, computed 0x0DF2): the layout may not be this ECM's, or its check is turned off; after the patch it is wrong too (stored 0xFFFF, computed 0x0D59), and no fix is offered
${SAFE}yes
" 0
# A correction word at FFBE, summed with the rest: 14 FFs and 00 00 come to
# the target 0x0DF2, and R1 takes the sum 0x99 below it, which the word's
# two bytes make up. Over 16 FFs (0x0FF0), the word already gives all it
# can: no value of it brings the sum back, and no fix is offered.
FIX=sum=FFB0-FFBF,fix=FFBE,target=0DF2
c "sum-wrong: a correction word the patch leaves short, the command that writes it" \
  "--sum $FIX $RUN" "$R1" 'FF*14 00 00 FF*64' "\
Sum $FIX:
  before: Sum 0x0DF2, target 0x0DF2: the sum is right.
  after:  Sum 0x0D59, target 0x0DF2: the sum is wrong.
Findings:
  sum-wrong: $FIX: the patch leaves the sum wrong: it comes to 0x0D59 after the patch, target 0x0DF2 (right before it); once tesvarn has run, tesvarn-sum --fix writes the correction word, and tesvarn-check -o FILE writes the image with the correction word fixed
    try: tesvarn-sum --fix $FIX FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "sum-word-written: a record writes into the correction word" \
  "--sum $FIX $RUN" "${R1}S105FFBE1234F7\n" 'FF*14 00 00 FF*64' "\
Sum $FIX:
  before: Sum 0x0DF2, target 0x0DF2: the sum is right.
  after:  Sum 0x0D9F, target 0x0DF2: the sum is wrong.
Findings:
  sum-word-written: $FIX: line 2 writes into the correction word at 0xFFBE: the sum comes to 0x0D9F after the patch, target 0x0DF2
    try: tesvarn-sum --fix $FIX FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "sum-wrong: no value of the correction word brings the sum back, no fix offered" \
  "--sum sum=FFB0-FFBF,fix=FFBE,target=0FF0 $RUN" "$R1" "$BLANK" "\
Sum sum=FFB0-FFBF,fix=FFBE,target=0FF0:
  before: Sum 0x0FF0, target 0x0FF0: the sum is right.
  after:  Sum 0x0F57, target 0x0FF0: the sum is wrong.
Findings:
  sum-wrong: sum=FFB0-FFBF,fix=FFBE,target=0FF0: the patch leaves the sum wrong: it comes to 0x0F57 after the patch, target 0x0FF0 (right before it); no value of the correction word brings it there, and no fix is offered
${SAFE}no, 1 finding stands
" 1
# bits=8: 14 FFs sum to 0xF2 mod 0x100, stored in the one byte at FFBE; a
# record that writes FFBF, the byte after it, writes no part of it.
c "sum-wrong, not sum-word-written: with bits=8 the byte after the sum is not the sum's" \
  "--sum sum=FFB0-FFBD,at=FFBE,bits=8 $RUN" "${R1}S104FFBF003D\n" 'FF*14 F2 FF FF*64' "\
Sum sum=FFB0-FFBD,at=FFBE,bits=8:
  before: Stored 0xF2 at 0xFFBE (image offset 0x000E), computed 0xF2: the sum is right.
  after:  Stored 0xF2 at 0xFFBE (image offset 0x000E), computed 0x59: the sum is wrong.
Findings:
  sum-wrong: sum=FFB0-FFBD,at=FFBE,bits=8: the patch leaves the sum wrong: the byte at 0xFFBE stays 0xF2, computed 0x59 after the patch (right before it); once tesvarn has run, tesvarn-sum --fix writes the byte, and tesvarn-check -o FILE writes the image with the byte fixed
    try: tesvarn-sum --fix sum=FFB0-FFBD,at=FFBE,bits=8 FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
# FFB0 and FFB2-FFB7 (FFB1 skipped): 7 FFs sum to 0x06F9, negated 0xF907,
# stored low byte first; with AA at FFB0, 0x06A4, negated 0xF95C. FFBA-FFBD:
# 4 FFs, 0x03FC, which the patch does not reach.
whole
c "two layouts, one with a skip, le and neg: each summed, the touched one wrong" \
  "--sum sum=FFB0-FFB7,skip=FFB1-FFB1,at=FFB8,le,neg --sum sum=FFBA-FFBD,at=FFBE $RUN" \
  "$R1" 'FF*8 07 F9 FF*4 03 FC FF*64' "tesvarn in.s19 FFB0 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: 80 bytes before, 80 after; 2 bytes written at offset 0xFFB0
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 0 over bytes not 0xFF
Sum sum=FFB0-FFB7,skip=FFB1-FFB1,at=FFB8,le,neg:
  before: Stored 0xF907 at 0xFFB8 (image offset 0x0008), computed 0xF907: the sum is right.
  after:  Stored 0xF907 at 0xFFB8 (image offset 0x0008), computed 0xF95C: the sum is wrong.
Sum sum=FFBA-FFBD,at=FFBE:
  before: Stored 0x03FC at 0xFFBE (image offset 0x000E), computed 0x03FC: the sum is right.
  after:  Stored 0x03FC at 0xFFBE (image offset 0x000E), computed 0x03FC: the sum is right.
Findings:
  sum-wrong: sum=FFB0-FFB7,skip=FFB1-FFB1,at=FFB8,le,neg: the patch leaves the sum wrong: the word at 0xFFB8 stays 0xF907, computed 0xF95C after the patch (right before it); once tesvarn has run, tesvarn-sum --fix writes the word, and tesvarn-check -o FILE writes the image with the word fixed
    try: tesvarn-sum --fix sum=FFB0-FFB7,skip=FFB1-FFB1,at=FFB8,le,neg FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
# The word at FFB0, the range FFB2-FFFF up to the last address: 78 FFs sum
# to 0x4DB2. R1 lands on the word.
c "the sums as JSON: tesvarn-sum's object before and after, the word written" \
  "--json --sum sum=FFB2-FFFF,at=FFB0 $RUN" "$R1" '4D B2 FF*78' \
  "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"FFB0\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":65456,\"read\":4},\"size_before\":80,\"size_after\":80,\"written\":2,\"free\":255,\"records\":[{\"line\":1,\"address\":65456,\"count\":2,\"position\":0}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":65456,\"last_address\":65457,\"position\":0,\"last_position\":1,\"bytes\":2,\"not_free\":2}],\"findings\":[{\"id\":\"sum-word-written\",\"message\":\"sum=FFB2-FFFF,at=FFB0: line 1 writes into the word at 0xFFB0: it holds 0xAABB after the patch, computed 0x4DB2\",\"accepted\":false,\"command\":\"tesvarn-sum --fix sum=FFB2-FFFF,at=FFB0 FFB0 img.bin\"}],\"not_checked\":[],\"undo\":null,\"sums\":[{\"layout\":\"sum=FFB2-FFFF,at=FFB0\",\"before\":{\"layout\":\"sum=FFB2-FFFF,at=FFB0\",\"offset\":65456,\"at\":65456,\"position\":0,\"sum\":19890,\"stored\":19890,\"computed\":19890,\"agree\":true},\"after\":{\"layout\":\"sum=FFB2-FFFF,at=FFB0\",\"offset\":65456,\"at\":65456,\"position\":0,\"sum\":19890,\"stored\":43707,\"computed\":19890,\"agree\":false}}],\"exit_status\":1}
" 1
whole
c "an image that cannot be opened: the sums are not computed, and the report says so" \
  "--sum $SUM in.s19 FFB0 none.bin" "$R1" - "tesvarn in.s19 FFB0 none.bin would print:
${B}Can't open file: none.bin\r
Enter as:

\t tesvarn patch.s19 0xOffSet file2bepatched.bin


Summary: tesvarn fails (status 1); 0 records applied, 0 lines passed over
Not checked: the sum of the layout given with --sum: not computed, the image's bytes cannot be read
${SAFE}no, it would fail
" 1

c "sum-outside: a layout whose word runs past the image's end at this offset" \
  "--sum sum=FFB0-FFFE,at=FFFF $RUN" "$R1" "$BLANK" "tesvarn in.s19 FFB0 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: 80 bytes before, 80 after; 2 bytes written at offset 0xFFB0
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 0 over bytes not 0xFF
Findings:
  sum-outside: sum=FFB0-FFFE,at=FFFF: bytes of the layout lie outside the image, which holds 0xFFB0-0xFFFF at offset 0xFFB0: 0x10000; it is not summed
${SAFE}no, 1 finding stands
" 1
c "sum-outside beside the wrong offset that causes it: both named, the right command offered" \
  "--sum $SUM --sum sum=FF60-FFAF,at=FFB0 in.s19 FF60 img.bin" "$R1" "$BLANK" "tesvarn in.s19 FF60 img.bin would print:
${B}${D}
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: 80 bytes before, 82 after; 2 bytes written at offset 0xFF60
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0050-0x0051  2 bytes, 0 over bytes not 0xFF
Findings:
  offset-unlikely: the image is 80 bytes: at offset 0xFF60 its last byte sits at address 0xFFAF, not 0xFFFF; offset 0xFFB0 puts it there
    try: tesvarn in.s19 0xFFB0 img.bin
  image-grows: records land past the image's end (line 1 first): 80 bytes before, 82 after
  sum-outside: sum=FFB0-FFBD,at=FFBE: bytes of the layout lie outside the image, which holds 0xFF60-0xFFAF at offset 0xFF60: 0xFFB0-0xFFBF; it is not summed
  sum-outside: sum=FF60-FFAF,at=FFB0: bytes of the layout lie outside the image, which holds 0xFF60-0xFFAF at offset 0xFF60: 0xFFB0-0xFFB1; it is not summed
Not checked: the image grows by 2 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 4 findings stand
" 1
c "sum-outside: the pieces below and above the image, merged, and the sum as JSON null" \
  '--json --sum sum=FFA8-FFB1,sum=FFB2-FFB9,skip=FFAA-FFAB,at=FFA4 in.s19 FFAC img.bin' "$R1" 'FF*4' "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"FFAC\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":65452,\"read\":4},\"size_before\":4,\"size_after\":6,\"written\":2,\"free\":255,\"records\":[{\"line\":1,\"address\":65456,\"count\":2,\"position\":4}],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[{\"address\":65456,\"last_address\":65457,\"position\":4,\"last_position\":5,\"bytes\":2,\"not_free\":0}],\"findings\":[{\"id\":\"offset-unlikely\",\"message\":\"the image is 4 bytes: at offset 0xFFAC its last byte sits at address 0xFFAF, not 0xFFFF; offset 0xFFFC puts it there\",\"accepted\":false},{\"id\":\"image-grows\",\"message\":\"records land past the image's end (line 1 first): 4 bytes before, 6 after\",\"accepted\":false},{\"id\":\"sum-outside\",\"message\":\"sum=FFA8-FFB1,sum=FFB2-FFB9,skip=FFAA-FFAB,at=FFA4: bytes of the layout lie outside the image, which holds 0xFFAC-0xFFAF at offset 0xFFAC: 0xFFA4-0xFFA5, 0xFFA8-0xFFAB, 0xFFB0-0xFFB9; it is not summed\",\"accepted\":false}],\"not_checked\":[\"the image grows by 2 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen\"],\"undo\":null,\"sums\":[{\"layout\":\"sum=FFA8-FFB1,sum=FFB2-FFB9,skip=FFAA-FFAB,at=FFA4\",\"before\":null,\"after\":null}],\"exit_status\":1}
" 1

# --- An undo file that knows what it undoes ----------------------------------------
# What --undo writes for R1 on BLANK: its header, the bytes R1 wrote, and the
# record that puts FF FF back.
UNDO='S0070000554E444FC2\n; wrote FFB0 AA BB\nS105FFB0FFFF4D\nS9030000FC\n'
c "undo-stale: a later patch changed a byte the patch wrote; the undo would put FF under it" \
  "$RUN" "$UNDO" 'AA 00 FF*78' "\
Findings:
  undo-stale: 1 of the 2 bytes that this undo file's patch wrote is no longer its, at CPU addresses 0xFFB1: a later patch changed them, and the undo would put the bytes from before the patch back under it
    try: tesvarn-check --undo-only-intact in.s19 FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "undo-stale after --: the --undo-only-intact command puts its option before the --" \
  "-- $RUN" "$UNDO" 'AA 00 FF*78' "\
Findings:
  undo-stale: 1 of the 2 bytes that this undo file's patch wrote is no longer its, at CPU addresses 0xFFB1: a later patch changed them, and the undo would put the bytes from before the patch back under it
    try: tesvarn-check --undo-only-intact -- in.s19 FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "whole_command: undo-stale's --undo-only-intact command" \
  '--json -o n.bin in.s19 FFB0 img.bin' "$UNDO" 'AA 00 FF*78' "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"FFB0\",\"img.bin\"],\"status\":0,\"output\":\"Tesvarn, v2.00\\\\n\\\\nPatches an ECM bin from an assembler .S19 file\\\\n\\\\n\\\\nDone. . .\\\\n\",\"offset\":{\"value\":65456,\"read\":4},\"size_before\":80,\"size_after\":80,\"written\":2,\"free\":255,\"records\":[{\"line\":3,\"address\":65456,\"count\":2,\"position\":0}],\"records_more\":0,\"passed_over\":[{\"line\":1,\"kind\":\"S0\"},{\"line\":2,\"kind\":\"text\"}],\"passed_over_more\":0,\"ranges\":[{\"address\":65456,\"last_address\":65457,\"position\":0,\"last_position\":1,\"bytes\":2,\"not_free\":2}],\"findings\":[{\"id\":\"undo-stale\",\"message\":\"1 of the 2 bytes that this undo file's patch wrote is no longer its, at CPU addresses 0xFFB1: a later patch changed them, and the undo would put the bytes from before the patch back under it\",\"accepted\":false,\"resolved\":false,\"command\":\"tesvarn-check -o n.bin --undo-only-intact in.s19 FFB0 img.bin\",\"commands\":[\"tesvarn-check -o n.bin --undo-only-intact in.s19 FFB0 img.bin\"],\"whole_command\":\"tesvarn-check -o n.bin --undo-only-intact in.s19 FFB0 img.bin\"}],\"not_checked\":[],\"undo\":null,\"sums\":[],\"output_file\":{\"file\":\"n.bin\",\"written\":false,\"size\":null,\"why_not\":\"1 finding stands\",\"sums_fixed\":[]},\"exit_status\":1}
" 1
c "--undo-only-intact: the changed byte left as it is, undo-stale resolved" \
  "--undo-only-intact $RUN" "$UNDO" 'AA 00 FF*78' "\
Findings:
  undo-stale (resolved): 1 of the 2 bytes that this undo file's patch wrote is no longer its, at CPU addresses 0xFFB1: a later patch changed them, and the undo would put the bytes from before the patch back under it
${SAFE}yes
" 0
c "--accept undo-stale@A-B: the later patch's site accepted" \
  "--accept undo-stale@FFB1-FFB1 $RUN" "$UNDO" 'AA 00 FF*78' "\
Findings:
  undo-stale (accepted): 1 of the 2 bytes that this undo file's patch wrote is no longer its, at CPU addresses 0xFFB1: a later patch changed them, and the undo would put the bytes from before the patch back under it
    try: tesvarn-check --accept undo-stale@FFB1-FFB1 --undo-only-intact in.s19 FFB0 img.bin
${SAFE}yes
" 0
c "undo-not-applied: none of the patch's bytes is there, the image undone already" \
  "$RUN" "$UNDO" "$BLANK" "\
Findings:
  already-applied: every one of the 2 bytes the patch writes already holds its value: the image may be patched already
  undo-not-applied: none of the 2 bytes that this undo file's patch wrote is in the image: it is undone already, or the image is another
${SAFE}no, 2 findings stand
" 1
c "near miss: the undo file on the image its patch left" \
  "$RUN" "$UNDO" 'AA BB FF*78' "\
${SAFE}yes
" 0
c "near miss: wrote lines without the undo header are passed over, no undo read" \
  "$RUN" 'S00600004844521B\n; wrote FFB0 AA BB\nS105FFB0FFFF4D\nS9030000FC\n' 'AA 00 FF*78' "\
${SAFE}yes
" 0

# --- Used wrongly: one line, status 2 ------------------------------------------------
c "an unknown option" "--dry-run $RUN" "$R1" "$BLANK" "tesvarn-check: unknown option --dry-run
" 2
c "an unknown finding id" "--accept stacked $RUN" "$R1" "$BLANK" "tesvarn-check: --accept stacked: no finding has this id
" 2
c "--accept ID@A-B for a finding that names no ranges" "--accept offset-unlikely@8000-FFFF $RUN" "$R1" "$BLANK" "tesvarn-check: --accept offset-unlikely@8000-FFFF: this finding names no ranges; those that do are protected, overwrites-used, expect-differs and undo-stale
" 2
c "--accept ID@A-B with one address, not a range" "--accept overwrites-used@FFF0 $RUN" "$R1" "$BLANK" "tesvarn-check: --accept overwrites-used@FFF0: a range is A-B, hexadecimal
" 2
c "--accept ID@A-B whose range ends before it starts" "--accept expect-differs@FFF1-FFF0 $RUN" "$R1" "$BLANK" "tesvarn-check: --accept expect-differs@FFF1-FFF0: the range ends before it starts
" 2
c "--accept ID@A-B of an unknown id" "--accept overwrites@FFF0-FFF1 $RUN" "$R1" "$BLANK" "tesvarn-check: --accept overwrites@FFF0-FFF1: no finding has this id
" 2
c "--all-copies on an image that is no copies" "--all-copies $RUN" "$R1" "$BLANK" "tesvarn-check: --all-copies: the image is not 2, 4 or 8 equal copies before the patch
" 2
c "--all-copies with a patch that reaches two copies" "--all-copies in.s19 FF60 img.bin" 'S105FF60AABB36\n'"$R1" "$PAIR" "tesvarn-check: --all-copies: the patch does not lie in one copy of the image
" 2
c "--all-copies with --undo: one undo file cannot take back every copy" "--all-copies --undo u.s19 $RUN" "$R1" "$BLANK" "tesvarn-check: --undo u.s19: an undo file takes back one copy, and --all-copies patches each
" 2
c "--undo-only-intact with a file that is no undo file" "--undo-only-intact $RUN" "$R1" "$BLANK" "tesvarn-check: --undo-only-intact: in.s19 is no undo file of tesvarn-check
" 2
c "a range that ends before it starts" "--protect FFFF-FFC0 $RUN" "$R1" "$BLANK" "tesvarn-check: --protect FFFF-FFC0: the range ends before it starts
" 2
c "a range that is not hexadecimal" "--protect '\$FFC0-\$FFFF' $RUN" "$R1" "$BLANK" "tesvarn-check: --protect \$FFC0-\$FFFF: a range is A-B, hexadecimal
" 2
c "an undo file that names an input" "--undo img.bin $RUN" "$R1" "$BLANK" "tesvarn-check: --undo img.bin names an input
" 2
before 'echo mine >undo.s19'
c "an undo file that exists is never replaced" "--undo undo.s19 $RUN" "$R1" "$BLANK" "tesvarn-check: --undo undo.s19: the file exists, and is never replaced
" 2
c "an expected image that cannot be read" "--expect none.bin $RUN" "$R1" "$BLANK" "tesvarn-check: --expect none.bin: No such file or directory
" 2
c "a layout with an unknown key: the wrong part named" \
  "--sum sum=FFF0-FFFD,at=FFFE,x=1 $RUN" "$R1" "$BLANK" "tesvarn-check: --sum sum=FFF0-FFFD,at=FFFE,x=1: layout: 'x=1': unknown key 'x'; the keys are sum, skip, at, target, fix, bits, words, le, neg and not
" 2
c "a usage error as JSON" "--json --free 1FF $RUN" "$R1" "$BLANK" "{\"version\":\"$V\",\"error\":\"tesvarn-check: --free 1FF: a byte, hexadecimal (FF)\",\"exit_status\":2}
" 2
streams '1<>img.bin'
c "standard output on the image: nothing printed" "$RUN" "$R1" "$BLANK" "" 2
streams '>>in.s19'
c "standard output on the S-record file: nothing printed" "$RUN" "$R1" "$BLANK" "" 2
c "an undo file that names the missing image by another spelling" '--undo ./new.bin in.s19 FFF0 new.bin' "$R1" - "tesvarn-check: --undo ./new.bin names an input
" 2
c "an expected image whose read fails is no shorter file" "--expect /proc/self/mem $RUN" "$R1" "$BLANK" "tesvarn-check: --expect /proc/self/mem: Input/output error
" 2
# The reader lets the shell open the FIFO for the tool's standard output.
before 'mkfifo in.fifo; { timeout 60 cat in.fifo; } </dev/null >/dev/null 2>&1 &'
streams '>in.fifo'
c "standard output on a FIFO that is the S-record file: nothing printed" 'in.fifo FFF0 img.bin' "$R1" "$BLANK" "" 2
streams '1<>img.bin'
c "a usage error with standard output on the image: not printed into it" \
  "--bogus $RUN" "$R1" "$BLANK" "" 2
before 'echo mine >undo.s19'
streams '>>in.s19'
c "an undo file that exists, standard output on the S-record file: not printed into it" \
  "--undo undo.s19 $RUN" "$R1" "$BLANK" "" 2
streams '>>in.s19'
c "an undo file that names an input, standard output on the S-record file: not printed" \
  "--undo=img.bin $RUN" "$R1" "$BLANK" "" 2
streams '1<>img.bin'
c "an expected image that cannot be read, standard output on the image: not printed" \
  "--expect none.bin $RUN" "$R1" "$BLANK" "" 2
c "--json after the option that is wrong: the error as JSON all the same" \
  "--dry-run --free 00 --json $RUN" "$R1" "$BLANK" "{\"version\":\"$V\",\"error\":\"tesvarn-check: unknown option --dry-run\",\"exit_status\":2}
" 2
c "near miss: --json as the value of --expect is no option" \
  "--dry-run --expect --json $RUN" "$R1" "$BLANK" "tesvarn-check: unknown option --dry-run
" 2
streams '>/dev/full'
c "a report that cannot be written is lost: status 2, not 0" "$RUN" "$R1" "$BLANK" "" 2

# --- Files that cannot be checked -------------------------------------------------------
before 'mkfifo in.fifo'
whole
c "a FIFO as the S-record file is not read, and not waited for" \
  'in.fifo FFB0 img.bin' "$R1" "$BLANK" "tesvarn in.fifo FFB0 img.bin: what it would print is not known

Summary: what tesvarn would do is not known; 0 records applied, 0 lines passed over
Not checked: the S-record file in.fifo is a FIFO or pipe: reading it here would take the bytes that tesvarn would read, or wait for them, so what tesvarn would do is not known
${SAFE}not known
" 1
# With -o the check's run is the job: it reads the FIFO as tesvarn would.
before 'mkfifo in.fifo; { timeout 60 sh -c "cat in.s19 >in.fifo"; } </dev/null >/dev/null 2>&1 &'
c "-o with a FIFO as the S-record file: read as tesvarn reads it, the file written" \
  '-o n.bin in.fifo FFB0 img.bin' "$R1$R8" "$BLANK" "\
Summary: tesvarn completes (status 0); 2 records applied (lines 1-2), 0 lines passed over
Written: n.bin, 80 bytes: the image as tesvarn leaves it
" 0
whole
c "fewer than three arguments: tesvarn's own refusal" \
  'in.s19 FFB0' "$R1" "$BLANK" "tesvarn in.s19 FFB0 would print:
${B}Can't open file: (null)\r
Enter as:

\t tesvarn patch.s19 0xOffSet file2bepatched.bin


Summary: tesvarn fails (status 1); 0 records applied, 0 lines passed over
${SAFE}no, it would fail
" 1
c "the null device as the S-record file: a character device is not read" \
  '/dev/null FFB0 img.bin' "$R1" "$BLANK" "\
Not checked: the S-record file /dev/null is a character device (a terminal, the null device): reading it here would take the bytes that tesvarn would read, or wait for them, so what tesvarn would do is not known
${SAFE}not known
" 1
c "/dev/zero as the S-record file: not read, so no run without end" \
  '/dev/zero FFB0 img.bin' "$R1" "$BLANK" "\
Not checked: the S-record file /dev/zero is a character device (a terminal, the null device): reading it here would take the bytes that tesvarn would read, or wait for them, so what tesvarn would do is not known
${SAFE}not known
" 1
whole
c "the null device as the image: opened without reading, what it takes not foreseen" \
  'in.s19 FFB0 /dev/null' "$R1" "$BLANK" "tesvarn in.s19 FFB0 /dev/null would print:
${B}${D}
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: its size is not known; 2 bytes written at offset 0xFFB0
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, over bytes not known
Not checked: the image /dev/null is a character device (a terminal, the null device): whether it takes the bytes written cannot be foreseen
${SAFE}yes, as far as the files' names and bytes tell
" 0
c "/dev/full as the image: not reported done, for tesvarn fails on it" \
  'in.s19 FFB0 /dev/full' "$R1" "$BLANK" "\
Not checked: the image /dev/full is a character device other than the null device: whether it takes the position and the bytes written cannot be foreseen, so what tesvarn would do is not known
${SAFE}not known
" 1
c "/dev/full as the image, as JSON: status and output null" \
  '--json in.s19 FFB0 /dev/full' "$R1" "$BLANK" "{\"version\":\"$V\",\"arguments\":[\"in.s19\",\"FFB0\",\"/dev/full\"],\"status\":null,\"output\":null,\"offset\":{\"value\":65456,\"read\":4},\"size_before\":null,\"size_after\":null,\"written\":0,\"free\":255,\"records\":[],\"records_more\":0,\"passed_over\":[],\"passed_over_more\":0,\"ranges\":[],\"findings\":[],\"not_checked\":[\"the image /dev/full is a character device other than the null device: whether it takes the position and the bytes written cannot be foreseen, so what tesvarn would do is not known\"],\"undo\":null,\"sums\":[],\"exit_status\":1}
" 1
streams '>undo.s19'
c "standard output on the undo file: nothing printed" \
  "--undo undo.s19 $RUN" "$R1" "$BLANK" "" 2

# --- The options' hexadecimal: 0x or 0X, either case, and nothing else ----------------
# TWELVES is an image of 0x12 bytes: the free value that the Changed
# section names is the value read, and with --free 12 no byte written is
# over a used one. LONG12 is 0x12 after 70 zeros.
TWELVES='12*80'
LONG12=0000000000000000000000000000000000000000000000000000000000000000000000
c "--free 0x12 is the byte 0x12: the 0x is passed, not one digit more" \
  "--free 0x12 $RUN" "$R1" "$TWELVES" "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 0 over bytes not 0x12
${SAFE}yes
" 0
c "--free 0X12, with a capital X" \
  "--free 0X12 $RUN" "$R1" "$TWELVES" "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 0 over bytes not 0x12
${SAFE}yes
" 0
c "--free=12, the value after the =" \
  "--free=12 $RUN" "$R1" "$TWELVES" "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 0 over bytes not 0x12
${SAFE}yes
" 0
c "--free aa, lower-case digits: the byte 0xAA" \
  "--free aa $RUN" "$R1" "$TWELVES" "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 2 over bytes not 0xAA
Findings:
  overwrites-used: 2 bytes written over bytes that were not 0xAA: 0xFFB0-0xFFB1
${SAFE}no, 1 finding stands
" 1
c "--free 0A is 0x0A, a letter's value counted from 10" \
  "--free 0A $RUN" "$R1" "$TWELVES" "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 2 over bytes not 0x0A
Findings:
  overwrites-used: 2 bytes written over bytes that were not 0x0A: 0xFFB0-0xFFB1
${SAFE}no, 1 finding stands
" 1
c "--free 0f, the last lower-case digit" \
  "--free 0f $RUN" "$R1" "$TWELVES" "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 2 over bytes not 0x0F
Findings:
  overwrites-used: 2 bytes written over bytes that were not 0x0F: 0xFFB0-0xFFB1
${SAFE}no, 1 finding stands
" 1
c "--free 09, the last decimal digit" \
  "--free 09 $RUN" "$R1" "$TWELVES" "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 2 over bytes not 0x09
Findings:
  overwrites-used: 2 bytes written over bytes that were not 0x09: 0xFFB0-0xFFB1
${SAFE}no, 1 finding stands
" 1
c "--free 0X00: the prefix and zeros, the byte 0x00" \
  "--free 0X00 $RUN" "$R1" "$TWELVES" "\
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB1  at 0x0000-0x0001  2 bytes, 2 over bytes not 0x00
Findings:
  overwrites-used: 2 bytes written over bytes that were not 0x00: 0xFFB0-0xFFB1
${SAFE}no, 1 finding stands
" 1
c "--free 0x: a prefix without digits is refused, not read as 0" "--free 0x $RUN" "$R1" "$TWELVES" "tesvarn-check: --free 0x: a byte, hexadecimal (FF)
" 2
c "--free '': an empty value is refused" "--free '' $RUN" "$R1" "$TWELVES" "tesvarn-check: --free : a byte, hexadecimal (FF)
" 2
c "--free 0x100: more than a byte is refused" "--free 0x100 $RUN" "$R1" "$TWELVES" "tesvarn-check: --free 0x100: a byte, hexadecimal (FF)
" 2
c "--free x12: an x without its 0 is no prefix" "--free x12 $RUN" "$R1" "$TWELVES" "tesvarn-check: --free x12: a byte, hexadecimal (FF)
" 2
c "--freeX: an option's name is matched whole" "--freeX 00 $RUN" "$R1" "$TWELVES" "tesvarn-check: unknown option --freeX
" 2
c "--free 00 with nothing after it: tesvarn's own arguments are missing, the value is not" \
  "--free 00" "$R1" "$TWELVES" "tesvarn would print:
${B}Can't open file: (null)\r
$U
Summary: tesvarn fails (status 1); 0 records applied, 0 lines passed over
${SAFE}no, it would fail
" 1
c "two arguments: tesvarn fails, and the offset given is still read and found wrong" \
  'in.s19 0xFF0O' "$R1" "$BLANK" "\
Findings:
  offset-not-all-read: the offset \"0xFF0O\" is read up to \"O\" (character 6), no hex digit: the offset used is 0x0FF0
${SAFE}no, it would fail
" 1
c "--protect 0-FFFFFFFF: the largest range is taken" \
  "--protect 0-FFFFFFFF $RUN" "$R1" "$BLANK" "\
Findings:
  protected: 1 record writes into the protected range 0x0000-0xFFFFFFFF: line 1 (0xFFB0-0xFFB1)
${SAFE}no, 1 finding stands
" 1
c "--protect 0x0-0XFFFFFFFF: a prefix on each address" \
  "--protect 0x0-0XFFFFFFFF $RUN" "$R1" "$BLANK" "\
Findings:
  protected: 1 record writes into the protected range 0x0000-0xFFFFFFFF: line 1 (0xFFB0-0xFFB1)
${SAFE}no, 1 finding stands
" 1
c "--protect with 70 leading zeros on the first address, read as on the last" \
  "--protect ${LONG12}FFB1-${LONG12}FFB1 $RUN" "$R1" "$BLANK" "\
Findings:
  protected: 1 record writes into the protected range 0xFFB1-0xFFB1: line 1 (0xFFB0-0xFFB1)
${SAFE}no, 1 finding stands
" 1
c "--protect 1-0x: a prefix without digits is refused" "--protect 1-0x $RUN" "$R1" "$BLANK" "tesvarn-check: --protect 1-0x: a range is A-B, hexadecimal
" 2
c "--protect -FFFF: an empty first address is refused" "--protect -FFFF $RUN" "$R1" "$BLANK" "tesvarn-check: --protect -FFFF: a range is A-B, hexadecimal
" 2
c "--accept names the first finding id and the last" \
  "--accept offset-not-all-read --accept sum-word-written --sum sum=FFB2-FFFF,at=FFB0 in.s19 0xFFB0\; img.bin" \
  "$R1" '4D B2 FF*78' "\
Findings:
  offset-not-all-read (accepted): the offset \"0xFFB0;\" is read up to \";\" (character 7), no hex digit: the offset used is 0xFFB0
  sum-word-written (accepted): sum=FFB2-FFFF,at=FFB0: line 1 writes into the word at 0xFFB0: it holds 0xAABB after the patch, computed 0x4DB2
    try: tesvarn-sum --fix sum=FFB2-FFFF,at=FFB0 '0xFFB0;' img.bin
${SAFE}yes
" 0

# --- Counts and lists in the messages' words ----------------------------------------
# One byte is "1 byte", two are "2 bytes"; a list names the first five,
# commas between them, and says how many more there are, never "and 0
# more". SIX: six 1-byte records, each a range of its own: AA at FFB0, CC at
# FFB2, DD at FFB4, EE at FFB6, 11 at FFBA, 22 at FFBC; FIVE, the first
# five. PASSED6: R1, then six lines indented, each an R8.
ONE='S104FFB0AAA2\n'
FIVE='S104FFB0AAA2\nS104FFB2CC7E\nS104FFB4DD6B\nS104FFB6EE58\nS104FFBA1131\n'
SIX="${FIVE}S104FFBC221E\n"
PASSED6="$R1 $R8 $R8 $R8 $R8 $R8 $R8"
AFTER6="${R1}S9030000FC\n$R8$R8$R8$R8$R8$R8"
WORD=S104FFBE330B # 33 into FFBE, the word of $SUM
c "one record of one byte: 1 record, 1 byte written, a range of 1 byte" \
  "$RUN" "$ONE" "$BLANK" "\
Summary: tesvarn completes (status 0); 1 record applied (line 1), 0 lines passed over
Image: 80 bytes before, 80 after; 1 byte written at offset 0xFFB0
Changed (CPU addresses, image offsets):
  0xFFB0-0xFFB0  at 0x0000-0x0000  1 byte, 0 over bytes not 0xFF
${SAFE}yes
" 0
c "two S0 lines and a text line passed over: the S0s' first line named as first" \
  "$RUN" "S00600004844521B\nS00600004844521B\n; text\n$R1$R8" "$BLANK" "\
Summary: tesvarn completes (status 0); 2 records applied (lines 4-5), 3 lines passed over: 2 S0 (line 1 first), 1 text (line 3)
${SAFE}yes
" 0
c "records-not-s1: one S2 line beside an S1 record, in the singular" \
  "$RUN" "${R1}S20501FFB0AAA0\n" "$BLANK" "\
Findings:
  records-not-s1: tesvarn applies S1 records only: 1 S2 line passed over (line 2 first)
${SAFE}no, 1 finding stands
" 1
c "records-not-s1: one S3 line alone, no S2 count before it" \
  "$RUN" "${R1}S3060001FFB0AA9F\n" "$BLANK" "\
Findings:
  records-not-s1: tesvarn applies S1 records only: 1 S3 line passed over (line 2 first)
${SAFE}no, 1 finding stands
" 1
c "records-not-s1: one S2 line and two S3 lines, joined by and" \
  "$RUN" "S3060001FFB0AA9F\n${R1}S20501FFB0AAA0\nS3060001FFB0AA9F\n" "$BLANK" "\
Findings:
  records-not-s1: tesvarn applies S1 records only: 1 S2 line and 2 S3 lines passed over (line 1 first)
${SAFE}no, 1 finding stands
" 1
c "nothing-applied: two count-03 records, the first one's line named as first" \
  "$RUN" '\nS103FFB04D\nS103FFB04D\n' "$BLANK" "\
Findings:
  nothing-applied: the run completes and no byte is written: 2 records applied without data (line 2 first), 1 line passed over
${SAFE}no, 1 finding stands
" 1
c "record-passed-over: five lines, all named" \
  "$RUN" "$R1 $R8 $R8 $R8 $R8 $R8" "$BLANK" "\
Findings:
  record-passed-over: 5 lines passed over that would be S1 records: line 2 (indented), line 3 (indented), line 4 (indented), line 5 (indented), line 6 (indented)
${SAFE}no, 1 finding stands
" 1
c "record-passed-over: six lines, five named and 1 more" \
  "$RUN" "$PASSED6" "$BLANK" "\
Findings:
  record-passed-over: 6 lines passed over that would be S1 records: line 2 (indented), line 3 (indented), line 4 (indented), line 5 (indented), line 6 (indented) and 1 more
${SAFE}no, 1 finding stands
" 1
c "records-after-end: five lines after the S9, all named" \
  "$RUN" "${R1}S9030000FC\n$R8$R8$R8$R8$R8" "$BLANK" "\
Findings:
  records-after-end: 5 S1 lines after the S9 on line 2, which ends the run, are never read: lines 3, 4, 5, 6, 7
${SAFE}no, 1 finding stands
" 1
c "records-after-end: six lines after the S9, five named and 1 more" \
  "$RUN" "$AFTER6" "$BLANK" "\
Findings:
  records-after-end: 6 S1 lines after the S9 on line 2, which ends the run, are never read: lines 3, 4, 5, 6, 7 and 1 more
${SAFE}no, 1 finding stands
" 1
c "protected: five records into one range, all named" \
  "--protect FFB0-FFBF $RUN" "$FIVE" "$BLANK" "\
Findings:
  protected: 5 records write into the protected range 0xFFB0-0xFFBF: line 1 (0xFFB0), line 2 (0xFFB2), line 3 (0xFFB4), line 4 (0xFFB6), line 5 (0xFFBA)
${SAFE}no, 1 finding stands
" 1
c "protected: six records into one range, five named and 1 more" \
  "--protect FFB0-FFBF $RUN" "$SIX" "$BLANK" "\
Findings:
  protected: 6 records write into the protected range 0xFFB0-0xFFBF: line 1 (0xFFB0), line 2 (0xFFB2), line 3 (0xFFB4), line 4 (0xFFB6), line 5 (0xFFBA) and 1 more
${SAFE}no, 1 finding stands
" 1
c "overwrites-used: one byte over a used one, in the singular" \
  "--free 00 $RUN" "$ONE" "$BLANK" "\
Findings:
  overwrites-used: 1 byte written over bytes that were not 0x00: 0xFFB0
${SAFE}no, 1 finding stands
" 1
c "overwrites-used: five ranges, all named" \
  "--free 00 $RUN" "$FIVE" "$BLANK" "\
Findings:
  overwrites-used: 5 bytes written over bytes that were not 0x00: 0xFFB0, 0xFFB2, 0xFFB4, 0xFFB6, 0xFFBA
${SAFE}no, 1 finding stands
" 1
c "overwrites-used: six ranges, five named and 1 more" \
  "--free 00 $RUN" "$SIX" "$BLANK" "\
Findings:
  overwrites-used: 6 bytes written over bytes that were not 0x00: 0xFFB0, 0xFFB2, 0xFFB4, 0xFFB6, 0xFFBA and 1 more range
${SAFE}no, 1 finding stands
" 1
before 'hex "FF*80" >want.bin'
c "expect-differs: one byte, at the image's first address" \
  "--expect want.bin $RUN" "$ONE" "$BLANK" "\
Findings:
  expect-differs: the result differs from want.bin in 1 byte, 1 range (CPU addresses, image offsets)
    0xFFB0-0xFFB0  at 0x0000-0x0000  1 byte
      expect: FF
      result: AA
${SAFE}no, 1 finding stands
" 1
before 'hex "FF*80" >want.bin'
c "expect-differs: three single bytes, the first at position 0, each range with its bytes" \
  "--expect want.bin $RUN" 'S104FFB0AAA2\nS104FFB2CC7E\nS104FFB4DD6B\n' "$BLANK" "\
Findings:
  expect-differs: the result differs from want.bin in 3 bytes, 3 ranges (CPU addresses, image offsets)
    0xFFB0-0xFFB0  at 0x0000-0x0000  1 byte
      expect: FF
      result: AA
    0xFFB2-0xFFB2  at 0x0002-0x0002  1 byte
      expect: FF
      result: CC
    0xFFB4-0xFFB4  at 0x0004-0x0004  1 byte
      expect: FF
      result: DD
${SAFE}no, 1 finding stands
" 1
before 'hex "FF*80" >want.bin'
c "expect-differs: five runs, all named" \
  "--expect want.bin $RUN" "$FIVE" "$BLANK" "\
Findings:
  expect-differs: the result differs from want.bin in 5 bytes, 5 ranges (CPU addresses, image offsets)
    0xFFB0-0xFFB0  at 0x0000-0x0000  1 byte
      expect: FF
      result: AA
    0xFFB2-0xFFB2  at 0x0002-0x0002  1 byte
      expect: FF
      result: CC
    0xFFB4-0xFFB4  at 0x0004-0x0004  1 byte
      expect: FF
      result: DD
    0xFFB6-0xFFB6  at 0x0006-0x0006  1 byte
      expect: FF
      result: EE
    0xFFBA-0xFFBA  at 0x000A-0x000A  1 byte
      expect: FF
      result: 11
${SAFE}no, 1 finding stands
" 1
before 'hex "FF*80" >want.bin'
c "expect-differs: six runs, five shown and 1 more range counted" \
  "--expect want.bin $RUN" "$SIX" "$BLANK" "\
Findings:
  expect-differs: the result differs from want.bin in 6 bytes, 6 ranges (CPU addresses, image offsets)
    0xFFB0-0xFFB0  at 0x0000-0x0000  1 byte
      expect: FF
      result: AA
    0xFFB2-0xFFB2  at 0x0002-0x0002  1 byte
      expect: FF
      result: CC
    0xFFB4-0xFFB4  at 0x0004-0x0004  1 byte
      expect: FF
      result: DD
    0xFFB6-0xFFB6  at 0x0006-0x0006  1 byte
      expect: FF
      result: EE
    0xFFBA-0xFFBA  at 0x000A-0x000A  1 byte
      expect: FF
      result: 11
    and 1 more range
${SAFE}no, 1 finding stands
" 1
c "sum-word-written: two records write the word, their lines with a comma" \
  "--sum $SUM $RUN" "$WORD\n$WORD\n" "$RIGHT" "\
Findings:
  sum-word-written: sum=FFB0-FFBD,at=FFBE: lines 1, 2 write into the word at 0xFFBE: it holds 0x33F2 after the patch, computed 0x0DF2
    try: tesvarn-sum --fix sum=FFB0-FFBD,at=FFBE FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "sum-word-written: five records write the word, all named" \
  "--sum $SUM $RUN" "$WORD\n$WORD\n$WORD\n$WORD\n$WORD\n" "$RIGHT" "\
Findings:
  sum-word-written: sum=FFB0-FFBD,at=FFBE: lines 1, 2, 3, 4, 5 write into the word at 0xFFBE: it holds 0x33F2 after the patch, computed 0x0DF2
    try: tesvarn-sum --fix sum=FFB0-FFBD,at=FFBE FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "sum-word-written: six records write the word, five named and 1 more" \
  "--sum $SUM $RUN" "$WORD\n$WORD\n$WORD\n$WORD\n$WORD\n$WORD\n" "$RIGHT" "\
Findings:
  sum-word-written: sum=FFB0-FFBD,at=FFBE: lines 1, 2, 3, 4, 5 and 1 more write into the word at 0xFFBE: it holds 0x33F2 after the patch, computed 0x0DF2
    try: tesvarn-sum --fix sum=FFB0-FFBD,at=FFBE FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "--undo: 1 byte past the image's end stays, in the singular" \
  "--undo undo.s19 in.s19 FF60 img.bin" "$ONE" "$BLANK" "\
Findings:
  offset-unlikely: the image is 80 bytes: at offset 0xFF60 its last byte sits at address 0xFFAF, not 0xFFFF; offset 0xFFB0 puts it there
    try: tesvarn in.s19 0xFFB0 img.bin
  image-grows: records land past the image's end (line 1 first): 80 bytes before, 81 after
Not checked: the image grows by 1 byte: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
Undo: undo.s19, 0 records, with the same offset; 1 byte past the image's end stays: the image stays grown
${SAFE}no, 2 findings stand
" 1
c "--undo: 2 bytes past the image's end stay" \
  "--undo undo.s19 in.s19 FF60 img.bin" "$R1" "$BLANK" "\
Findings:
  offset-unlikely: the image is 80 bytes: at offset 0xFF60 its last byte sits at address 0xFFAF, not 0xFFFF; offset 0xFFB0 puts it there
    try: tesvarn in.s19 0xFFB0 img.bin
  image-grows: records land past the image's end (line 1 first): 80 bytes before, 82 after
Not checked: the image grows by 2 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
Undo: undo.s19, 0 records, with the same offset; 2 bytes past the image's end stay: the image stays grown
${SAFE}no, 2 findings stand
" 1
c "the null device as the image, 1 byte written: its size not known, the byte counted" \
  'in.s19 FFB0 /dev/null' "$ONE" "$BLANK" "\
Image: its size is not known; 1 byte written at offset 0xFFB0
Not checked: the image /dev/null is a character device (a terminal, the null device): whether it takes the bytes written cannot be foreseen
${SAFE}yes, as far as the files' names and bytes tell
" 0

# --- Ranges at their ends: the last byte in, the next one out -------------------------
# TWO: 16 bytes of two equal halves of 8 (00 01 02 03 FF FF FF FF).
TWO='00 01 02 03 FF*4 00 01 02 03 FF*4'
c "protected: a range whose first address is the record's last byte" \
  "--protect FFB1-FFFF $RUN" "$R1" "$BLANK" "\
Findings:
  protected: 1 record writes into the protected range 0xFFB1-0xFFFF: line 1 (0xFFB0-0xFFB1)
${SAFE}no, 1 finding stands
" 1
c "protected: a range whose last address is the record's first byte" \
  "--protect FFA0-FFB0 $RUN" "$R1" "$BLANK" "\
Findings:
  protected: 1 record writes into the protected range 0xFFA0-0xFFB0: line 1 (0xFFB0-0xFFB1)
${SAFE}no, 1 finding stands
" 1
c "near miss: a range between two records, one past each" \
  "--protect FFB2-FFB7 $RUN" "$R1$R8" "$BLANK" "\
${SAFE}yes
" 0
c "near miss: a record that ends on the image's last byte does not grow it" \
  'in.s19 FFF0 img.bin' 'S107FFF801020304F7\n' 'FF*12' "\
Image: 12 bytes before, 12 after; 4 bytes written at offset 0xFFF0
Findings:
  offset-unlikely: the image is 12 bytes: at offset 0xFFF0 its last byte sits at address 0xFFFB, not 0xFFFF; offset 0xFFF4 puts it there
    try: tesvarn in.s19 0xFFF4 img.bin
${SAFE}no, 1 finding stands
" 1
c "image-grows: the first record inside, the second past the end: the second's line" \
  "$RUN" "${R1}S10BFFB8010203040506070819\n" 'FF*12' "\
Findings:
  offset-unlikely: the image is 12 bytes: at offset 0xFFB0 its last byte sits at address 0xFFBB, not 0xFFFF; offset 0xFFF4 puts it there
  image-grows: records land past the image's end (line 2 first): 12 bytes before, 16 after
Not checked: the image grows by 4 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 2 findings stand
" 1
c "image-grows: two records past the end: the first one's line" \
  'in.s19 FFF0 img.bin' 'S10BFFF80102030405060708D9\nS107FFF801020304F7\n' 'FF*8' "\
Findings:
  offset-unlikely: the image is 8 bytes: at offset 0xFFF0 its last byte sits at address 0xFFF7, not 0xFFFF; offset 0xFFF8 puts it there
    try: tesvarn in.s19 0xFFF8 img.bin
  image-grows: records land past the image's end (line 1 first): 8 bytes before, 16 after
Not checked: the image grows by 8 bytes: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 2 findings stand
" 1
c "near miss: a 00 written one past the end of zeros is no byte already applied" \
  'in.s19 FFE0 img.bin' 'S104FFF0000C\n' '00*16' "\
Findings:
  offset-unlikely: the image is 16 bytes: at offset 0xFFE0 its last byte sits at address 0xFFEF, not 0xFFFF; offset 0xFFF0 puts it there
    try: tesvarn in.s19 0xFFF0 img.bin
  image-grows: records land past the image's end (line 1 first): 16 bytes before, 17 after
Not checked: the image grows by 1 byte: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 2 findings stand
" 1
c "sum-word-written: a record writing only the word's second byte" \
  "--sum $SUM $RUN" 'S104FFBF330A\n' "$RIGHT" "\
Findings:
  sum-word-written: sum=FFB0-FFBD,at=FFBE: line 1 writes into the word at 0xFFBE: it holds 0x0D33 after the patch, computed 0x0DF2
    try: tesvarn-sum --fix sum=FFB0-FFBD,at=FFBE FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
c "near miss: a record ending right before the word is no writer of it" \
  "--sum $SUM $RUN" 'S104FFBD330C\n' "$RIGHT" "\
Findings:
  sum-wrong: sum=FFB0-FFBD,at=FFBE: the patch leaves the sum wrong: the word at 0xFFBE stays 0x0DF2, computed 0x0D26 after the patch (right before it); once tesvarn has run, tesvarn-sum --fix writes the word, and tesvarn-check -o FILE writes the image with the word fixed
    try: tesvarn-sum --fix sum=FFB0-FFBD,at=FFBE FFB0 img.bin
${SAFE}no, 1 finding stands
" 1
before 'hex "FF*4016 AA BB FF*78 00" >want.bin'
c "expect-differs: one byte more than a result of one whole block" \
  "--expect want.bin in.s19 F000 img.bin" "$R1" 'FF*4096' "\
Findings:
  expect-differs: the result differs from want.bin: it is 4097 bytes, the result 4096
    Only want.bin holds 0x10000-0x10000, image offsets 0x1000-0x1000: 1 byte, 0.00 KiB.
${SAFE}no, 1 finding stands
" 1
before 'hex "FF*8112 AA BB FF*78" >want.bin'
c "near miss: a result of two whole blocks equal to the file" \
  "--expect want.bin in.s19 E000 img.bin" "$R1" 'FF*8192' "\
${SAFE}yes
" 0
# The writer is started apart from the FIFO's making, and bounded, as above.
before 'hex "AA BB FF*78 00" >want.bin; mkfifo want.fifo
  { sleep 0.3; timeout 60 sh -c "cat want.bin >want.fifo"; } </dev/null >/dev/null 2>&1 &'
c "expect-differs: a FIFO one byte longer than the result holds more, its size unknown" \
  "--expect want.fifo $RUN" "$R1" "$BLANK" "\
Findings:
  expect-differs: the result differs from want.fifo: it holds more than the result's 80 bytes
${SAFE}no, 1 finding stands
" 1
before ': >img.bin; printf "\\125" >want.bin'
c "expect-differs: an empty result against a file of one byte" \
  "--expect want.bin $RUN" 'S9030000FC\n' - "\
Findings:
  nothing-applied: the run completes and no record is applied: 0 lines passed over
  expect-differs: the result differs from want.bin: it is 1 byte, the result 0
    Only want.bin holds 0xFFB0-0xFFB0, image offsets 0x0000-0x0000: 1 byte, 0.00 KiB.
${SAFE}no, 2 findings stand
" 1
c "stacked-copy: the patch in the lower half, at offset 0x0008: offset 0x0000 patches the other" \
  'in.s19 0008 img.bin' 'S1040008AA49\n' "$TWO" "\
Findings:
  offset-unlikely: the image is 16 bytes: at offset 0x0008 its last byte sits at address 0x0017, not 0xFFFF; offset 0xFFF0 puts it there; the image is equal copies, and the offset may name any of them
    try: tesvarn-check --all-copies in.s19 0008 img.bin
  stacked-copy: the image is 2 equal copies of 8 bytes, at image offsets 0x0000, 0x0008, and the patch reaches only the one at 0x0000: --all-copies runs it in each, at offsets 0x0008, 0x0000
    try: tesvarn-check --all-copies in.s19 0008 img.bin
${SAFE}no, 2 findings stand
" 1
c "stacked-copy: at offset 0000 the other copy's offset is below 0, named as tesvarn reads -8" \
  'in.s19 0000 img.bin' 'S1040000AA51\n' "$TWO" "\
Findings:
  offset-unlikely: the image is 16 bytes: at offset 0x0000 its last byte sits at address 0x000F, not 0xFFFF; offset 0xFFF0 puts it there; the image is equal copies, and the offset may name any of them
    try: tesvarn-check --all-copies in.s19 0000 img.bin
  stacked-copy: the image is 2 equal copies of 8 bytes, at image offsets 0x0000, 0x0008, and the patch reaches only the one at 0x0000: --all-copies runs it in each, at offsets 0x0000, -0x0008
    try: tesvarn-check --all-copies in.s19 0000 img.bin
${SAFE}no, 2 findings stand
" 1
c "stacked-copy: the patch at 0xFFFF in the upper half: offset 0xFFFF patches the other" \
  'in.s19 FFF7 img.bin' 'S104FFFFAA53\n' "$TWO" "\
Findings:
  offset-unlikely: the image is 16 bytes: at offset 0xFFF7 its last byte sits at address 0x10006, not 0xFFFF; offset 0xFFF0 puts it there; the image is equal copies, and the offset may name any of them
    try: tesvarn-check --all-copies in.s19 FFF7 img.bin
  stacked-copy: the image is 2 equal copies of 8 bytes, at image offsets 0x0000, 0x0008, and the patch reaches only the one at 0x0008: --all-copies runs it in each, at offsets 0xFFFF, 0xFFF7
    try: tesvarn-check --all-copies in.s19 FFF7 img.bin
${SAFE}no, 2 findings stand
" 1
c "near miss: a record in each half patches both copies" \
  'in.s19 FF60 img.bin' "S104FF60AAF2\nS104FFB0AAA2\n" "$PAIR" "\
${SAFE}yes
" 0
c "near miss: a record from the upper half past the end is no copy's patch" \
  'in.s19 FFF0 img.bin' 'S10CFFF8010203040506070809CF\n' "$TWO" "\
Findings:
  image-grows: records land past the image's end (line 1 first): 16 bytes before, 17 after
Not checked: the image grows by 1 byte: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 1 finding stands
" 1
c "near miss: two equal halves and one byte more are no two halves" \
  'in.s19 FF60 img.bin' "$R8" "$PAIR FF" "\
Findings:
  offset-unlikely: the image is 161 bytes: at offset 0xFF60 its last byte sits at address 0x10000, not 0xFFFF; offset 0xFF5F puts it there
    try: tesvarn in.s19 0xFF5F img.bin
${SAFE}no, 1 finding stands
" 1
c "near miss: halves that differ in their first byte alone" \
  'in.s19 FF60 img.bin' "$R8" '00 01 02 03 FF*76 01 01 02 03 FF*76' "\
${SAFE}yes
" 0

# --- A 1-byte image ----------------------------------------------------------------
c "offset-unlikely: a 1-byte image at offset 0x8000, its last byte not at 0xFFFF" \
  'in.s19 8000 img.bin' 'S1048000AAD1\n' 55 "\
Findings:
  offset-unlikely: the image is 1 byte: at offset 0x8000 its last byte sits at address 0x8000, not 0xFFFF; offset 0xFFFF puts it there
${SAFE}no, 1 finding stands
" 1
before 'printf "\\252" >want.bin'
c "near miss: a 1-byte image at 0xFFFF, its byte written, the result as expected" \
  '--expect want.bin in.s19 FFFF img.bin' 'S104FFFFAA53\n' 55 "\
Image: 1 byte before, 1 after; 1 byte written at offset 0xFFFF
Changed (CPU addresses, image offsets):
  0xFFFF-0xFFFF  at 0x0000-0x0000  1 byte, 1 over bytes not 0xFF
${SAFE}yes
" 0
c "offset-unlikely: a 64 KiB image at offset 0x8000 runs past 0xFFFF" \
  'in.s19 8000 img.bin' "$R1" 'FF*65536' "\
Findings:
  offset-unlikely: the image is 65536 bytes: at offset 0x8000 its last byte sits at address 0x17FFF, not 0xFFFF; offset 0x0000 puts it there
    try: tesvarn in.s19 0x0000 img.bin
${SAFE}no, 1 finding stands
" 1
c "near miss: a 64 KiB image at offset 0000 ends at 0xFFFF" \
  'in.s19 0000 img.bin' "$R1" 'FF*65536' "\
${SAFE}yes
" 0
c "image-grows: a 1-byte image grows, against a device without end that holds more" \
  '--expect /dev/zero in.s19 FFFF img.bin' 'S105FFFFAABB97\n' 55 "\
Image: 1 byte before, 2 after; 2 bytes written at offset 0xFFFF
Findings:
  image-grows: records land past the image's end (line 1 first): 1 byte before, 2 after
  expect-differs: the result differs from /dev/zero in 2 bytes, 1 range (CPU addresses, image offsets); it holds more than the result's 2 bytes
    0xFFFF-0x10000  at 0x0000-0x0001  2 bytes
      expect: 00 00
      result: AA BB
Not checked: the image grows by 1 byte: a full disk or a file-size limit would make tesvarn fail there, which cannot be foreseen
${SAFE}no, 2 findings stand
" 1
