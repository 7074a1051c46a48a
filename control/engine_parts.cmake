# Engine classes built on the core: the unit channels, the FRA option with
# its impedance channel and .fra file, and the experiments.
target_sources(galvoracontrol_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CChannel7350.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FraPackets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CImpedanceStep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDataFileFra.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CChannel8140.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CChannel8140Ranging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CChannel8140Replies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CInstrument8140.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CExperimentImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CExperimentImpedance.cpp)
