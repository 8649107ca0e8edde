// The fixture of the property handler's tests: the handler (ShellHandler.h)
// beside the plug-in's track fixture, which reads back what it wrote.
#pragma once
#include "ShellHandler.h"
#include "TrackTest.h"

class ShellTest : public TrackTest {};
