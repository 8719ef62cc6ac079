// Marks an English text that is looked up later, through a variable, in the
// program's "Localizable" table: the build lists the marked texts for the
// translators. The mark is the text itself.
#pragma once

#define BRS_LOCALIZABLE(english) english
