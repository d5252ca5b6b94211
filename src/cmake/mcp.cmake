# vz_mcp: the tool server (JSON-RPC on the loopback interface) and the copilot's main-thread
# side: the pump, the executor, the argument decoder, the answer blocks and the placement tool.
file(GLOB VZ_MCP_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/mcp/*.cpp ${VZ_SRC}/copilot/*.cpp)
vz_library(vz_mcp SOURCES ${VZ_MCP_SOURCES})
target_compile_definitions(vz_mcp PRIVATE VZ_VERSION="${PROJECT_VERSION}")
