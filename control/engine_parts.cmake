# Engine classes built on the core: the unit channels and the experiments.
target_sources(galvoracontrol_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CChannel7350.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CExperimentImpl.cpp)
