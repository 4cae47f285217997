// The tests' packet builder: the project's packet writer under the names
// the tests use.
#pragma once

#include "packet_writer.h"

namespace zorvel::test {

using zorvel::writer::Bytes;
using zorvel::writer::Concat;
using zorvel::writer::TlvElementBytes;
using zorvel::writer::Window;
using PacketBuilder = zorvel::writer::PacketWriter;

}  // namespace zorvel::test
