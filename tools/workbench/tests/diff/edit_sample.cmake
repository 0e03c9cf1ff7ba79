# Writes the sample printer line into DIR twice: as it is, and with one rule
# edited (the top trays now take media up to 400 g/m2), for `diff` of the
# sample against an edited copy. The edit is made here rather than kept as a
# second copy of the whole file, so that it follows the sample; it fails when
# the sample no longer holds the text it edits.
#
#   cmake -DSAMPLE=<printer_line.json> -DDIR=<scratch> -P edit_sample.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
file(READ ${SAMPLE} text)
file(WRITE ${DIR}/printer_line.json "${text}")

# The rule heavy-on-top-tray: its description and its weight range.
set(before "\"The top trays take media up to 300 g/m2.\",\n      \"predicates\": [\n        {\"attribute\": \"media_weight\", \"ranges\": [[301, 450]]}")
set(after "\"The top trays take media up to 400 g/m2.\",\n      \"predicates\": [\n        {\"attribute\": \"media_weight\", \"ranges\": [[401, 450]]}")
string(FIND "${text}" "${before}" first)
string(FIND "${text}" "${before}" last REVERSE)
if(first EQUAL -1 OR NOT first EQUAL last)
  message(FATAL_ERROR "${SAMPLE} no longer holds the rule heavy-on-top-tray "
                      "once as this script edits it")
endif()
string(REPLACE "${before}" "${after}" edited "${text}")
file(WRITE ${DIR}/printer_line_edited.json "${edited}")
