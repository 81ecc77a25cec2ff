// The members of DataReadNatives and DataWriteNatives. Included by the source
// of a class that derives from them, which instantiates them for itself:
//   template class DataReadNatives<MyStreamObject>;
#pragma once

#include "vm/classes/DataIONatives.h"

namespace qvmplus {

template <class Self>
bool DataReadNatives<Self>::readBoolean() {
    return self().dataReader().readBoolean();
}
template <class Self>
int32_t DataReadNatives<Self>::readByte() {
    return int8_t(self().dataReader().readUnsignedByte());
}
template <class Self>
uint32_t DataReadNatives<Self>::readUnsignedByte() {
    return self().dataReader().readUnsignedByte();
}
template <class Self>
int32_t DataReadNatives<Self>::readShort() {
    return int16_t(self().dataReader().readUnsignedShort());
}
template <class Self>
uint32_t DataReadNatives<Self>::readUnsignedShort() {
    return self().dataReader().readUnsignedShort();
}
template <class Self>
int32_t DataReadNatives<Self>::readInt() {
    return self().dataReader().readInt();
}
template <class Self>
uint32_t DataReadNatives<Self>::readUnsignedInt() {
    return self().dataReader().readUnsignedInt();
}
template <class Self>
double DataReadNatives<Self>::readFloat() {
    return self().dataReader().readFloat();
}
template <class Self>
double DataReadNatives<Self>::readDouble() {
    return self().dataReader().readDouble();
}
template <class Self>
String* DataReadNatives<Self>::readUTF() {
    return self().dataReader().readUTF();
}
template <class Self>
String* DataReadNatives<Self>::readUTFBytes(uint32_t length) {
    return self().dataReader().readUTFBytes(length);
}
template <class Self>
Atom DataReadNatives<Self>::readObject() {
    return self().dataReader().readObject();
}

template <class Self>
void DataWriteNatives<Self>::writeBoolean(bool value) {
    self().dataWriter().writeBoolean(value);
}
template <class Self>
void DataWriteNatives<Self>::writeByte(int32_t value) {
    self().dataWriter().writeU8(uint8_t(value));
}
template <class Self>
void DataWriteNatives<Self>::writeShort(int32_t value) {
    self().dataWriter().writeShort(uint16_t(value));
}
template <class Self>
void DataWriteNatives<Self>::writeInt(int32_t value) {
    self().dataWriter().writeInt(value);
}
template <class Self>
void DataWriteNatives<Self>::writeUnsignedInt(uint32_t value) {
    self().dataWriter().writeUnsignedInt(value);
}
template <class Self>
void DataWriteNatives<Self>::writeFloat(double value) {
    self().dataWriter().writeFloat(float(value));
}
template <class Self>
void DataWriteNatives<Self>::writeDouble(double value) {
    self().dataWriter().writeDouble(value);
}

} // namespace qvmplus
