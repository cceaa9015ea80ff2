// Replaced by the catalog loader.
