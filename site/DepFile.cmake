# glib-compile-resources names its bundle's XML as the target of the
# dependency file it writes; Ninja wants the output it builds, or it counts
# the output as out of date on every build. Rewrites IN's target as TARGET.
file(READ ${IN} deps)
string(REGEX REPLACE "^[^:]*:" "${TARGET}:" deps "${deps}")
file(WRITE ${OUT} "${deps}")
