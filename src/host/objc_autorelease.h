#pragma once

// The object runtime's autorelease pools: objects handed out "autoreleased" are
// released when the innermost pool of their thread is popped.
namespace host {

void* objc_autoreleasePoolPush();
void objc_autoreleasePoolPop(void* pool);

}  // namespace host
