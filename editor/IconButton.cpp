// Placeholder: replaced when this part of the editor lands.
