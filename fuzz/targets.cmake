# The fuzz targets, one per export family and the differential one;
# fuzz_<name>.cpp holds each one's entry point. Read by fuzz/CMakeLists.txt
# (libFuzzer builds) and by tests/fuzz_replay.cmake (plain replay of the
# corpora under CTest).
set(ZORVEL_FUZZ_TARGETS header extended tlv elements polygon framing differential reader reader_model packet_date)
