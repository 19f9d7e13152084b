#pragma once

// The rules of the stored wave tables take π as 3.14159.
constexpr double table_pi = 3.14159;
