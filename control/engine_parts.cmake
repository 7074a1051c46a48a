# Engine classes built on the core: the unit channels, the FRA option with
# its impedance channel and .fra file, and the experiments.
target_sources(galvoracontrol_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/channels/CChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channels/CChannel7350.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comms/FraPackets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channels/CImpedanceStep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datafiles/CDataFileFra.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channels/CChannel8140.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channels/CChannel8140Ranging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channels/CChannel8140Replies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instruments/CInstrument8140.cpp
  ${CMAKE_CURRENT_LIST_DIR}/experiments/CExperimentImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/experiments/CExperimentImpedance.cpp)
