// The limits every expat parser of the foundation runs under, set in one
// place: no external DTD or entity is ever loaded (the given handler
// answers each reference without reading anything), parameter entities are
// never read, and internal entities may expand to at most 20 times the
// input once past its first 64 KiB.
#pragma once

// The library is built with DTD support, which these declarations follow.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

namespace hostfoundation {

void limitXmlParser(XML_Parser parser, XML_ExternalEntityRefHandler externalEntity);

} // namespace hostfoundation
