# Joins the parts of a template into one text with CR LF line ends (KEEP_EOL: as they are).
# cmake -DOUT=<file> -DPARTS=<part>|<part>... [-DKEEP_EOL=1] -P JoinTemplate.cmake
string(REPLACE "|" ";" parts "${PARTS}")
set(text "")
foreach(part IN LISTS parts)
  file(READ "${part}" piece)
  string(APPEND text "${piece}")
endforeach()
if(NOT KEEP_EOL)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUT}" "${text}")
