#pragma once

// The byte orders of ByteWriter and ByteReader; any other value keeps the order in force.
namespace ByteOrder {
constexpr int BigEndian = 0;
constexpr int LittleEndian = 1;
} // namespace ByteOrder
