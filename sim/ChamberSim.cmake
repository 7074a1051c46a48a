# Simulated chamber controllers on pseudo-terminals: a library for the
# chamber drivers' tests and the program galvora-chamber-sim.
set(GALVORA_CHAMBERSIM_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(galvora_chambersim STATIC ${GALVORA_CHAMBERSIM_DIR}/ChamberSim.cpp)
galvora_include_root(galvora_chambersim sim ${GALVORA_CHAMBERSIM_DIR} FILES ChamberSim.h)
target_link_libraries(galvora_chambersim PUBLIC Threads::Threads util)

add_executable(galvora-chamber-sim ${GALVORA_CHAMBERSIM_DIR}/galvora-chamber-sim.cpp)
target_link_libraries(galvora-chamber-sim PRIVATE galvora_chambersim)
