# Read by CTest after the discovered cases: the case that waits out the
# worker's real 25-second MCP exchange limit starts before every other slow
# case, so it is not the one left running alone at the end of the layer.
set_tests_properties(McpWorkerTest.ASlowExchangeFailsAtTheLimitAndTheWorkerStays PROPERTIES COST 1000)
