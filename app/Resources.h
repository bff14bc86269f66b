// The layout, styles and map page compiled into the program.
#pragma once

extern "C" void talvoren_register_resource(void);
