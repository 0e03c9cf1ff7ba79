# Writes the fixtures of the cases about files that cannot hurt the tool that
# are too large to keep in the repository:
#
#   deep.json       100,000 nested arrays (200 KB)
#   long_name.json  a rule set whose attribute name is 10 MB long
#
#   cmake -DDIR=<directory> -P large_fixtures.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${DIR})
string(REPEAT "[" 100000 open)
string(REPEAT "]" 100000 close)
file(WRITE ${DIR}/deep.json "${open}${close}\n")
string(REPEAT "a" 10485760 name)
file(WRITE ${DIR}/long_name.json
     "{\"attributes\": [\n  {\"name\": \"staple${name}\", \"symbols\": [\"NONE\"]}\n],\n \"contradictions\": []}\n")
