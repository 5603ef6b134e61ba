# Filled in as the project grows.
