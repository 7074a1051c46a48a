# The engine's data path: the unit reading-stream decoder, the newest
# reading set and the result-file writers. Plain C++ on the shared binary
# record helpers; linked into the engine library.
add_library(galvora_datapath STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CReadingDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDataFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDataFileDat.cpp)
target_include_directories(galvora_datapath PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(galvora_datapath PUBLIC galvora_binio)
