# The engine's data path: the unit reading-stream decoder, the newest
# reading set and the result-file writers. Plain C++ on the shared binary
# record helpers; linked into the engine library.
add_library(galvora_datapath STATIC
  ${CMAKE_CURRENT_LIST_DIR}/datafiles/CReadingDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datafiles/CReadingDecoderLatest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datafiles/CDataFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datafiles/CDataFileDat.cpp)
galvora_include_root(galvora_datapath control/datafiles ${CMAKE_CURRENT_LIST_DIR}/datafiles
  FILES CReadingDecoder.h CDataFile.h CDataFileDat.h CLatestReadings.h DataPathTypes.h)
target_link_libraries(galvora_datapath PUBLIC galvora_binio galvora_formats)
