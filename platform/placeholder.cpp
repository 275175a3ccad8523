// Keeps the library target non-empty until its parts arrive.
