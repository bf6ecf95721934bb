// WebView2.h includes this header by its Windows SDK spelling; mingw-w64
// ships it in lower case.
#include <eventtoken.h>
