# Joins the parts of a script template into one text with CR LF line ends.
# cmake -DOUT=<file> -DPARTS=<part>|<part>... -P JoinTemplate.cmake
string(REPLACE "|" ";" parts "${PARTS}")
set(text "")
foreach(part IN LISTS parts)
  file(READ "${part}" piece)
  string(APPEND text "${piece}")
endforeach()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
