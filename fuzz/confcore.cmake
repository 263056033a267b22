# Conference packet parsers: every reply and notification parser on any bytes.
velmora_fuzz(conf_packets_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/conf_packets_fuzz.cpp LIBS confpackets)
